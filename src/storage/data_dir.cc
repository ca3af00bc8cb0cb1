/*
 * Settles which directory holds the library and leaves it ready for the database to be opened. The
 * presence of the database file decides the path: when it is missing, a sibling directory named by
 * the old identifier is looked for, and its database and then its pictures are copied over. The
 * result carries a flag that open_resolved_database later turns into a meta row.
 */
#include "storage/data_dir.h"

#include <system_error>

#include "storage/constants.h"
#include "storage/kept_connections.h"

namespace lumicrate::storage {

namespace fs = std::filesystem;

namespace {

// Reads metadata following links, as the one-time copy does: "can the metadata be read".
bool metadata_readable(const fs::path& path) {
  // The error_code overload keeps a failed lookup from throwing; a link to nothing counts as
  // missing.
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

}  // namespace

// Recurses into folders and stops at the first failure, leaving what was already copied in place.
Result<> copy_asset_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) {
    return fail("failed to create asset directory '" + to.string() + "': " + ec.message());
  }
  fs::directory_iterator it(from, ec);
  if (ec) {
    return fail("failed to read asset directory '" + from.string() + "': " + ec.message());
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const fs::path source = it->path();
    const fs::path target = to / source.filename();
    // A link to nothing is no folder; its copy fails below with the system's own text.
    const fs::file_status status = it->status(ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return fail("failed to read asset entry: " + ec.message());
    }
    const bool is_folder = fs::is_directory(status);
    if (is_folder) {
      if (auto copied = copy_asset_tree(source, target); !copied) return copied;
      continue;
    }
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec)) {
      return fail("failed to copy asset from '" + source.string() + "' to '" + target.string() +
                  "': " + ec.message());
    }
  }
  // A failed increment also turns the iterator into the end iterator, so only ec tells a listing
  // cut short from a finished one.
  if (ec) return fail("failed to read asset entry: " + ec.message());
  return ok();
}

Result<ResolvedDataDir> resolve_app_data_dir(const AppDataDirProvider& provider) {
  auto named = provider();
  if (!named) return std::move(named).take_error();
  // An empty answer from the kept connections falls through to the full resolution below.
  if (const KeptConnections* kept = KeptConnections::of_this_thread()) {
    if (auto done = kept->resolved(*named)) return std::move(*done);
  }
  ResolvedDataDir resolved{*named, false};
  const fs::path& dir = resolved.dir;
  const fs::path database = dir / kDatabaseFileName;

  // A bare relative name has no parent and a root is its own parent, so neither has a sibling to
  // search. For /data/com.quillbin.desktop the old directory is /data/com.quillbin.app.
  if (!metadata_readable(database) && dir.has_parent_path() && dir.parent_path() != dir) {
    const fs::path old_dir = dir.parent_path() / kOldIdentifier;
    const fs::path old_database = old_dir / kDatabaseFileName;
    if (metadata_readable(old_database)) {
      std::error_code ec;
      fs::create_directories(dir, ec);
      if (ec) {
        return fail("failed to create new app data directory '" + dir.string() +
                    "': " + ec.message());
      }
      if (!fs::copy_file(old_database, database, fs::copy_options::overwrite_existing, ec)) {
        return fail("failed to copy SQLite database from '" + old_database.string() + "' to '" +
                    database.string() + "': " + ec.message());
      }
      const fs::path old_assets = old_dir / kPicturesDirName;
      if (metadata_readable(old_assets)) {
        if (auto copied = copy_asset_tree(old_assets, dir / kPicturesDirName); !copied) {
          return fail("copied SQLite database from old identifier, but failed to copy assets: " +
                      copied.error());
        }
      }
      resolved.copied_from_old_identifier = true;
    }
  }

  // A folder that already exists is no error here, which lets repeated calls pass.
  std::error_code ec;
  fs::create_directories(dir / kPicturesDirName, ec);
  if (ec) return fail(ec.message());
  return resolved;
}

}  // namespace lumicrate::storage
