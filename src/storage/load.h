#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "storage/app_paths.h"
#include "storage/database.h"
#include "storage/json_output.h"
#include "storage/result.h"

namespace lumicrate::storage {

// The whole library as one JSON object: prompts (with their pictures as data URLs), folders,
// templates, stylePresets, preferences and histories. A picture whose file cannot be opened is
// left out, and the bundle then ends with `missingPictures`, how many were. Reads only.
Result<JsonOutput> load_app_data(const AppDataDirProvider& provider);

// A stored picture as the library index names it. `version` changes whenever the file is
// replaced; it is empty when the file is missing. Rows of other kinds than the four picture
// kinds are no pictures of the prompt and are never named.
struct PictureReference {
  std::string_view prompt_id;
  std::string_view kind;
  std::string_view mime_type;
  std::string_view version;
};
using PictureUrl = std::function<std::string(const PictureReference&)>;

// What the window needs to start, without reading a picture file: the library as load_app_data
// gives it, but each picture the URL `picture_url` makes for it instead of its bytes, and instead
// of the histories `historyIds`, the ids of the prompts that have one (a prompt's history is read
// when it is wanted, with load_prompt_history). Reads only.
Result<JsonOutput> load_library_index(const AppDataDirProvider& provider,
                                      const PictureUrl& picture_url);

// Whether the data directory holds a library's database already. Creates nothing, and takes
// nothing over from an earlier installation.
bool library_exists(const AppDataDirProvider& provider);

// One prompt's history entries, newest first, as one JSON array. Reads only.
Result<JsonOutput> load_prompt_history(const AppDataDirProvider& provider,
                                       std::string_view prompt_id);
Result<JsonOutput> load_prompt_history(const Connection& db, std::string_view prompt_id);

}  // namespace lumicrate::storage
