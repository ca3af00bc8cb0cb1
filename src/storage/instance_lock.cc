#include "storage/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

#include "storage/constants.h"

namespace lumicrate::storage {

namespace fs = std::filesystem;

Result<std::optional<InstanceLock>> InstanceLock::acquire(const AppDataDirProvider& provider) {
  auto dir = provider();
  if (!dir) return std::move(dir).take_error();
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return fail(ec.message());
  const fs::path file = *dir / kInstanceLockFileName;
  // Close-on-exec: the web view's helper processes must not inherit, and so keep, the lock.
  InstanceLock lock(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (lock.file_.get() < 0) return fail(os_error_text(errno));
  while (::flock(lock.file_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<InstanceLock>();
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  return std::optional<InstanceLock>(std::move(lock));
}

bool InstanceLock::held_elsewhere(const AppDataDirProvider& provider) {
  auto dir = provider();
  if (!dir) return false;
  const FileDescriptor file(::open((*dir / kInstanceLockFileName).c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  // A shared lock is refused only while someone holds the exclusive one; it is given back when
  // the file closes.
  return ::flock(file.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace lumicrate::storage
