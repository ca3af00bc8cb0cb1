#include "storage/picture_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "storage/files.h"

namespace lumicrate::storage {

namespace fs = std::filesystem;

namespace {

// The assets folder's work folder: files being written, and replaced files kept until commit.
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

// Keeps the current content of `target` under `keep`: a second link to the same file, or a copy
// where the file system has no links. Gives false when there is no such file.
Result<bool> keep_current(const fs::path& target, const fs::path& keep) {
  if (::link(target.c_str(), keep.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  std::error_code ec;
  if (fs::copy_file(target, keep, ec)) return true;
  return fail(ec.message());
}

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
      replaced_(std::move(other.replaced_)),
      removals_(std::move(other.removals_)),
      finished_(std::exchange(other.finished_, true)) {}

PictureFileChanges::~PictureFileChanges() {
  if (finished_) return;
  // Newest first, so a file replaced twice ends as it was before the first.
  for (size_t i = replaced_.size(); i-- > 0;) undo(replaced_[i]);
  if (!replaced_.empty()) sync_folder(assets_);
}

fs::path PictureFileChanges::work_file(const char* suffix) {
  // The process id keeps two processes apart, the counter two files of one change set.
  static unsigned serial = 0;
  return assets_ / kWorkFolder /
         (std::to_string(::getpid()) + "-" + std::to_string(++serial) + suffix);
}

Result<> PictureFileChanges::replace(const std::string& name, const ByteSource& source) {
  const fs::path target = assets_ / name;
  const fs::path fresh = work_file(".new");
  if (auto written = write_new_file(fresh, source); !written) return written;
  fs::path previous = work_file(".old");
  auto kept = keep_current(target, previous);
  if (!kept) {
    ::unlink(fresh.c_str());
    return std::move(kept).take_error();
  }
  if (!*kept) previous.clear();
  if (::rename(fresh.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(fresh.c_str());
    if (!previous.empty()) ::unlink(previous.c_str());
    return fail(os_error_text(error));
  }
  replaced_.push_back({name, std::move(previous)});
  return ok();
}

void PictureFileChanges::sync_before_commit() const {
  // The new files' names must be on disk before the rows that name them are committed: once for
  // all the files of the change set.
  if (!replaced_.empty()) sync_folder(assets_);
}

void PictureFileChanges::undo(const Replaced& replaced) const {
  const fs::path target = assets_ / replaced.name;
  if (replaced.previous.empty()) {
    ::unlink(target.c_str());
  } else {
    ::rename(replaced.previous.c_str(), target.c_str());
  }
}

void PictureFileChanges::undo_last_replace() {
  if (replaced_.empty()) return;
  undo(replaced_.back());
  replaced_.pop_back();
  sync_folder(assets_);
}

void PictureFileChanges::remove_once_committed(std::string name) {
  removals_.push_back(std::move(name));
}

void PictureFileChanges::finish(const Connection& db) {
  finished_ = true;
  for (const Replaced& replaced : replaced_) {
    if (!replaced.previous.empty()) ::unlink(replaced.previous.c_str());
  }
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
