#pragma once

#include <filesystem>
#include <string>

namespace lumicrate::service {

// The user's Downloads folder: the XDG download directory, else $HOME/Downloads.
std::filesystem::path downloads_dir();

// A path in `dir` for `suggested_name` that names no existing file: the name itself, else
// "name (1).ext", "name (2).ext", ... Anything but the last path component of the name is
// dropped, so a page cannot steer a file out of the folder, and so are leading dots, so the file
// is never hidden; a name left empty is "download".
std::filesystem::path unique_download_path(const std::filesystem::path& dir,
                                           const std::string& suggested_name);

}  // namespace lumicrate::service
