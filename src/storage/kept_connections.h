#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "storage/app_paths.h"
#include "storage/data_dir.h"
#include "storage/database.h"
#include "storage/result.h"

namespace lumicrate::storage {

// While one of these lives on a thread, the storage calls made on that thread resolve each data
// directory once and share one connection to its database, opened (with its schema script) at
// the first call and kept: the host's storage worker runs every command of the window, and
// opening the database for each cost more than most commands. Nothing changes for a thread
// without one, so lumicrate-cmd and the tests still open a connection per command.
//
// A kept connection is given up, and the directory resolved again, when its database file or
// the assets folder is no longer the one it was opened on (removed or replaced by hand); a call
// made while the kept connection is inside a transaction gets a connection of its own, as
// before. One per thread at a time; the kept connections close with it.
class KeptConnections {
 public:
  KeptConnections();
  ~KeptConnections();
  KeptConnections(const KeptConnections&) = delete;
  KeptConnections& operator=(const KeptConnections&) = delete;

  // The one of the calling thread, or nullptr.
  static KeptConnections* of_this_thread();

  // How long a connection lent from now on waits for a lock another program holds (every
  // connection waits kBusyTimeoutMs unless told otherwise). Work that must never hold up what
  // follows it, such as the start's clean-up, waits for none and fails instead.
  void set_busy_timeout(int milliseconds) { busy_timeout_ms_ = milliseconds; }

  // open_database's answer on this thread: the kept connection, lent.
  Result<Connection> connection(const AppDataDirProvider& provider);
  // resolve_app_data_dir's answer for a directory whose connection is kept and still valid.
  std::optional<ResolvedDataDir> resolved(const std::filesystem::path& named) const;

 private:
  struct Kept {
    std::filesystem::path dir;
    std::unique_ptr<sqlite3, CloseDb> db;
    dev_t device = 0;
    ino_t inode = 0;
  };
  Result<Connection> lend(const AppDataDirProvider& provider);
  // The kept entry of a directory while its files are the ones it was opened on.
  const Kept* valid(const std::filesystem::path& named) const;

  std::map<std::filesystem::path, Kept> kept_;
  std::vector<std::unique_ptr<sqlite3, CloseDb>> retired_;
  KeptConnections* outer_;
  int busy_timeout_ms_ = kBusyTimeoutMs;
};

}  // namespace lumicrate::storage
