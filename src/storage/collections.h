#pragma once

#include "storage/app_paths.h"
#include "storage/json_text.h"
#include "storage/result.h"

namespace lumicrate::storage {

// Replaces the whole prompts table with `prompts` in one transaction, in list order. Elements
// without a non-empty string id are skipped; picture members are never stored in the JSON.
Result<> save_prompts(const AppDataDirProvider& provider, const Json& prompts);

}  // namespace lumicrate::storage
