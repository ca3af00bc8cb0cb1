#pragma once

#include <filesystem>
#include <string_view>

#include "storage/app_paths.h"

namespace lumicrate::service {

// The start of the hidden name a download is written under until it is whole.
inline constexpr std::string_view kPartialDownloadPrefix = ".lumicrate-download-";

// Removes from `dir` the partial downloads a killed write left behind: regular files whose
// names begin with kPartialDownloadPrefix and that no running writer holds locked. Nothing else
// in the folder is touched, and a download being written stays, however long it takes.
void remove_partial_downloads(const std::filesystem::path& dir);

// Keeps in `cache_dir` only the thumbnails of the pictures the library holds now: every other
// entry last written before `cutoff` goes (thumbnails of replaced or deleted pictures, and what
// a killed thumbnail write left). The folder is the application's own, named by its identifier,
// so nothing in it is anyone else's. Entries newer than `cutoff` stay, as they may be thumbnails
// of pictures saved since the library was read. Without a library nothing is read or removed.
void remove_stale_thumbnails(const storage::AppDataDirProvider& provider,
                             const std::filesystem::path& cache_dir,
                             std::filesystem::file_time_type cutoff);

// Both, for the user's Downloads folder and the thumbnail cache, and the picture files of the
// assets folder that no picture names, on a worker thread started once the window's start has
// left the main loop idle, so the window never waits for them.
void clear_leftovers_in_background();

}  // namespace lumicrate::service
