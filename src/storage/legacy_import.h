#pragma once

#include <string_view>

#include "storage/app_paths.h"
#include "storage/history.h"
#include "storage/json_text.h"
#include "storage/result.h"

namespace lumicrate::storage {

// Checks that `data` has the shape of the legacy import object: `prompts` an array (required);
// `folders`, `templates`, `stylePresets` arrays, `preferences` an object and `histories` an
// object of arrays when present. The error is the reason, naming the member.
Result<> check_legacy_import(const Json& data);

// Replaces the library with the legacy browser store's content and sets the imported flag, all
// in one transaction: a failure leaves the library as it was. Pictures that cannot be stored are
// dropped without a message; the files of the pictures it replaced go once it has committed.
Result<> import_legacy_indexeddb(const AppDataDirProvider& provider, const Json& data,
                                 const MillisecondClock& clock = system_milliseconds);

}  // namespace lumicrate::storage
