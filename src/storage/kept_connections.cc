#include "storage/kept_connections.h"

#include <sys/stat.h>

#include <utility>

#include "storage/constants.h"

namespace lumicrate::storage {

namespace {

thread_local KeptConnections* this_thread_kept = nullptr;

}  // namespace

KeptConnections::KeptConnections() : outer_(std::exchange(this_thread_kept, this)) {}

KeptConnections::~KeptConnections() { this_thread_kept = outer_; }

KeptConnections* KeptConnections::of_this_thread() { return this_thread_kept; }

const KeptConnections::Kept* KeptConnections::valid(const std::filesystem::path& named) const {
  const auto found = kept_.find(named);
  if (found == kept_.end()) return nullptr;
  const Kept& kept = found->second;
  // Two stats per command: a library removed or put back by hand while the window runs is then
  // created or opened again, as it was when every command opened its own connection.
  struct stat database {};
  struct stat assets {};
  if (::stat((kept.dir / kDatabaseFileName).c_str(), &database) != 0 ||
      database.st_dev != kept.device || database.st_ino != kept.inode) {
    return nullptr;
  }
  if (::stat((kept.dir / kPicturesDirName).c_str(), &assets) != 0 || !S_ISDIR(assets.st_mode)) {
    return nullptr;
  }
  return &kept;
}

std::optional<ResolvedDataDir> KeptConnections::resolved(const std::filesystem::path& named) const {
  const Kept* kept = valid(named);
  if (kept == nullptr) return std::nullopt;
  return ResolvedDataDir{kept->dir, false};
}

Result<Connection> KeptConnections::connection(const AppDataDirProvider& provider) {
  auto lent = lend(provider);
  if (lent) sqlite3_busy_timeout(lent->get(), busy_timeout_ms_);
  return lent;
}

Result<Connection> KeptConnections::lend(const AppDataDirProvider& provider) {
  auto named = provider();
  if (!named) return std::move(named).take_error();
  if (const Kept* kept = valid(*named)) {
    // Inside a transaction of its own (a storage call made from within another): a connection of
    // its own, as every call had before, so that neither commits or rolls back the other's work.
    if (sqlite3_get_autocommit(kept->db.get()) == 0) {
      return open_resolved_database(ResolvedDataDir{kept->dir, false});
    }
    return Connection::borrowed(kept->db.get());
  }
  if (const auto stale = kept_.find(*named); stale != kept_.end()) {
    // Closed with this object, not now: a call further up this thread may still hold it.
    retired_.push_back(std::move(stale->second.db));
    kept_.erase(stale);
  }
  auto resolved = resolve_app_data_dir(provider);
  if (!resolved) return std::move(resolved).take_error();
  auto opened = open_resolved_database(*resolved);
  if (!opened) return opened;
  struct stat database {};
  if (::stat((resolved->dir / kDatabaseFileName).c_str(), &database) != 0) return opened;
  Kept& kept = kept_[*named];
  kept.dir = resolved->dir;
  kept.device = database.st_dev;
  kept.inode = database.st_ino;
  kept.db.reset(opened->release());
  return Connection::borrowed(kept.db.get());
}

}  // namespace lumicrate::storage
