#include "storage/picture_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "storage/files.h"

namespace lumicrate::storage {

namespace fs = std::filesystem;

namespace {

// The assets folder's work folder: files being written, before they get their names.
constexpr const char* kWorkFolder = ".saving";

// Makes renames and deletions in the folder durable before the commit that relies on them.
void sync_folder(const fs::path& folder) {
  if (FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      dir.get() >= 0) {
    ::fsync(dir.get());
  }
}

// Writes a new file with all the bytes of `source` and flushes it; on failure no file is left.
Result<> write_new_file(const fs::path& path, const PictureFileChanges::ByteSource& source) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (file.get() < 0) return fail(os_error_text(errno));
  const auto abandon = [&](Error error) {
    file.close();
    ::unlink(path.c_str());
    return error;
  };
  const auto write_all = [&](std::span<const uint8_t> bytes) -> Result<> {
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(os_error_text(errno));
      written += static_cast<size_t>(n);
    }
    return ok();
  };
  if (auto written = source(write_all); !written) return abandon(std::move(written).take_error());
  if (::fsync(file.get()) != 0) return abandon(fail(os_error_text(errno)));
  if (file.close() != 0) return abandon(fail(os_error_text(errno)));
  return ok();
}

// Moves `from` to `to` unless a file of that name exists; gives false then.
Result<bool> move_to_free_name(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return fail(os_error_text(errno));
  // A file system that cannot refuse to replace: the write lock keeps every other writer of
  // this folder out, so a name that is free now stays free until the rename.
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return false;
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(os_error_text(errno));
  return true;
}

// Candidate names tried for one new file before giving up: every name is a free one unless a
// stray file or another row holds it.
constexpr int kMaxNameAttempts = 1000;

}  // namespace

Result<PictureFileChanges> PictureFileChanges::start(fs::path assets) {
  const fs::path work = assets / kWorkFolder;
  std::error_code ec;
  fs::create_directory(work, ec);
  if (ec) return fail(ec.message());
  // Anything here was left by a process killed in the middle of a change: it held the write
  // lock, which the caller's transaction holds now.
  for (auto it = fs::directory_iterator(work, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
  return PictureFileChanges(std::move(assets));
}

PictureFileChanges::PictureFileChanges(PictureFileChanges&& other) noexcept
    : assets_(std::move(other.assets_)),
      added_(std::move(other.added_)),
      removals_(std::move(other.removals_)),
      finished_(std::exchange(other.finished_, true)) {}

PictureFileChanges::~PictureFileChanges() {
  if (finished_) return;
  // No row names them once the transaction has rolled back.
  for (const std::string& name : added_) ::unlink((assets_ / name).c_str());
}

fs::path PictureFileChanges::work_file() {
  // The process id keeps two processes apart, the counter two files of one change set.
  static unsigned serial = 0;
  return assets_ / kWorkFolder /
         (std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".new");
}

Result<std::string> PictureFileChanges::add(
    const ByteSource& source, const std::function<std::string(int attempt)>& candidates,
    const NameFree& free) {
  const fs::path fresh = work_file();
  if (auto written = write_new_file(fresh, source); !written)
    return std::move(written).take_error();
  const auto abandon = [&](Error error) {
    ::unlink(fresh.c_str());
    return error;
  };
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    std::string name = candidates(attempt);
    auto allowed = free(name);
    if (!allowed) return abandon(std::move(allowed).take_error());
    if (!*allowed) continue;
    auto moved = move_to_free_name(fresh, assets_ / name);
    if (!moved) return abandon(std::move(moved).take_error());
    if (!*moved) continue;
    added_.push_back(name);
    return name;
  }
  return abandon(fail("no free name for a picture file"));
}

void PictureFileChanges::sync_before_commit() const {
  // The new files' names must be on disk before the rows that name them are committed: once for
  // all the files of the change set.
  if (!added_.empty()) sync_folder(assets_);
}

void PictureFileChanges::undo_last_add() {
  if (added_.empty()) return;
  ::unlink((assets_ / added_.back()).c_str());
  added_.pop_back();
}

void PictureFileChanges::remove_once_committed(std::string name) {
  removals_.push_back(std::move(name));
}

void PictureFileChanges::finish(const Connection& db) {
  finished_ = true;
  if (removals_.empty()) return;
  // Under the write lock again, so that no other process stores a picture under one of these
  // names between the check and the deletion.
  auto transaction = Transaction::begin(db);
  if (!transaction) return;
  auto named = db.prepare("SELECT 1 FROM prompt_assets WHERE filename = ?1 LIMIT 1");
  if (!named) return;
  for (const std::string& name : removals_) {
    named->reset();
    named->bind(1, name);
    if (named->step() == SQLITE_DONE && stays_inside_folder(name)) {
      ::unlink((assets_ / name).c_str());
    }
  }
}

}  // namespace lumicrate::storage
