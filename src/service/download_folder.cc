#include "service/download_folder.h"

#include <glib.h>

#include <system_error>

namespace lumicrate::service {

namespace fs = std::filesystem;

fs::path downloads_dir() {
  if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg != nullptr) {
    return xdg;
  }
  return fs::path(g_get_home_dir()) / "Downloads";
}

fs::path unique_download_path(const fs::path& dir, const std::string& suggested_name) {
  std::string name = fs::path(suggested_name).filename().string();
  // A leading dot would hide the file from the person who asked for it; a name of dots alone
  // (".", "..") would name a folder.
  name.erase(0, name.find_first_not_of('.'));
  if (name.empty()) name = "download";
  const fs::path plain = fs::path(name);
  const std::string stem = plain.stem().string();
  const std::string extension = plain.extension().string();
  fs::path candidate = dir / plain;
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
    candidate = dir / (stem + " (").append(std::to_string(n)).append(")").append(extension);
  }
  return candidate;
}

}  // namespace lumicrate::service
