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

// Takes the legacy browser store's content over and sets the imported flag last, all in one
// transaction: a failure leaves the library as it was. Content with no record and no history
// entry (preferences alone) only sets the flag. An empty library is replaced by the content; a
// library that holds records keeps them all unchanged and gains only the records of ids it does
// not hold (a prompt with its pictures and history), and the preferences it has no value for.
// Pictures that cannot be stored are dropped without a message; the files of the pictures it
// replaced go once it has committed.
Result<> import_legacy_indexeddb(const AppDataDirProvider& provider, const Json& data,
                                 const MillisecondClock& clock = system_milliseconds);

}  // namespace lumicrate::storage
