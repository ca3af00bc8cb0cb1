#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/app_paths.h"
#include "storage/result.h"

namespace lumicrate::service {

// A stored picture that a file from the page names by a placeholder.
struct PictureSlot {
  std::string prompt_id;
  std::string kind;
};

// A file written into Downloads, and how many of the pictures it names could not be put in.
struct WrittenDownload {
  std::filesystem::path path;
  size_t missing_pictures = 0;
};

// Writes a file the page made into `dir`, under a unique name made from `suggested_name`, with
// each placeholder "\u0000TOKEN:N" (a JSON string, as JSON.stringify writes it) replaced by the
// data URL of picture N, read from its file as it is written. So a backup of gigabytes of
// pictures never exists as one text: the page sends the records, the pictures come from disk.
// A picture whose file is gone (a disk error, a restore by hand) costs that picture, not the
// file: its placeholder becomes null and it is counted. Each picture is looked up as its turn
// comes, so writes may go on meanwhile: a picture saved again gives its old or its new file,
// whole, never a missing one (see open_picture). The file is written under a hidden
// temporary name, locked (flock) for as long as it is written so that the start-up sweep never
// takes a file being written, and renamed only once whole, never over an existing file. Fails,
// leaving nothing, when a placeholder names no picture or the file cannot be written.
storage::Result<WrittenDownload> write_download(const std::filesystem::path& dir,
                                                const std::string& suggested_name,
                                                std::string_view text, std::string_view token,
                                                const std::vector<PictureSlot>& pictures,
                                                const storage::AppDataDirProvider& provider);

}  // namespace lumicrate::service
