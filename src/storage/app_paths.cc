#include "storage/app_paths.h"

#include <cstdlib>

#include "storage/constants.h"

namespace lumicrate::storage {

Result<std::filesystem::path> xdg_app_data_dir() {
  namespace fs = std::filesystem;
  // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
  if (const char* data_home = std::getenv("XDG_DATA_HOME");
      data_home != nullptr && fs::path(data_home).is_absolute()) {
    return fs::path(data_home) / kIdentifier;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return fail(
        "could not determine the app data directory: neither XDG_DATA_HOME nor HOME is set");
  }
  return fs::path(home) / ".local" / "share" / kIdentifier;
}

}  // namespace lumicrate::storage
