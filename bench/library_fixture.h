#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace lumicrate::bench {

// Writes a library of `prompts` image prompts, each with one picture of `picture_bytes` random
// bytes, into the app data directory under `base` (the per-user base folder). Returns the
// picture files.
std::vector<std::filesystem::path> make_library(const std::filesystem::path& base, size_t prompts,
                                                size_t picture_bytes);

}  // namespace lumicrate::bench
