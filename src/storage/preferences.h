#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/app_paths.h"
#include "storage/result.h"

namespace lumicrate::storage {

// One stored preference's JSON text ("\"dark\"" for the string dark), read without creating or
// changing anything: nothing when no library exists yet or it holds no value for `key`. For the
// host before its window shows, so it never waits: a library another program holds locked fails
// at once with SQLite's message.
Result<std::optional<std::string>> read_preference(const AppDataDirProvider& provider,
                                                   std::string_view key);

}  // namespace lumicrate::storage
