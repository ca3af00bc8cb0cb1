#pragma once

#include <filesystem>

#include "storage/app_paths.h"
#include "storage/result.h"

namespace lumicrate::storage {

struct ResolvedDataDir {
  std::filesystem::path dir;
  // True only for the one call that copied the database from the old identifier's directory.
  bool copied_from_old_identifier = false;
};

// Finds the app data directory, takes over an earlier installation's database and pictures once,
// and makes sure the assets folder exists. Idempotent; runs at the start of every command, except
// on a thread that keeps its connections, where a directory is resolved once while its database
// and assets folder stay in place.
Result<ResolvedDataDir> resolve_app_data_dir(const AppDataDirProvider& provider);

// Copies the folder tree `from` into `to`, replacing same-named files and keeping others.
Result<> copy_asset_tree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace lumicrate::storage
