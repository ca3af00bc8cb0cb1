#pragma once

#include <filesystem>
#include <functional>

#include "storage/result.h"

namespace lumicrate::storage {

// The host's path service: names the per-user app data directory for the identifier. Commands
// receive it so that tests and tools can point the storage service at another directory.
using AppDataDirProvider = std::function<Result<std::filesystem::path>()>;

// The XDG convention: $XDG_DATA_HOME (when absolute) or ~/.local/share, joined with the
// identifier. Fails when neither that variable nor $HOME gives a base folder.
Result<std::filesystem::path> xdg_app_data_dir();

}  // namespace lumicrate::storage
