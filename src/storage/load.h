#pragma once

#include "storage/app_paths.h"
#include "storage/json_output.h"
#include "storage/result.h"

namespace lumicrate::storage {

// The whole library as one JSON object: prompts (with their pictures as data URLs), folders,
// templates, stylePresets, preferences and histories. Reads only.
Result<JsonOutput> load_app_data(const AppDataDirProvider& provider);

}  // namespace lumicrate::storage
