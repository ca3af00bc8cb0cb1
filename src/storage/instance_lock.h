#pragma once

#include <optional>

#include "storage/app_paths.h"
#include "storage/files.h"
#include "storage/result.h"

namespace lumicrate::storage {

// The advisory lock (flock) on a file in the app data directory that the running application
// holds for its whole life, so that a second application never opens the same library beside
// it: each would keep the whole library in memory, and the last to save would wipe what the
// other added. The lock goes with the process, however it ends.
class InstanceLock {
 public:
  // Takes the lock, creating the directory and the lock file as needed (never the database or
  // the assets folder). Gives nothing when another process holds it.
  static Result<std::optional<InstanceLock>> acquire(const AppDataDirProvider& provider);

  // Whether another process holds the lock now. Creates nothing; any failure reads as "no".
  static bool held_elsewhere(const AppDataDirProvider& provider);

 private:
  explicit InstanceLock(int fd) : file_(fd) {}
  FileDescriptor file_;
};

}  // namespace lumicrate::storage
