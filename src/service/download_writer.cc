#include "service/download_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "service/download_folder.h"
#include "service/leftovers.h"
#include "storage/base64.h"
#include "storage/files.h"
#include "storage/json_text.h"
#include "storage/picture_lookup.h"

namespace lumicrate::service {

namespace fs = std::filesystem;
using storage::fail;
using storage::ok;
using storage::Result;

namespace {

// Pictures are read in pieces of a multiple of three bytes, so each piece encodes on its own.
constexpr size_t kReadChunk = size_t{3} * 256 * 1024;

// A download's bytes are handed to the disk in steps of this size as they are written.
constexpr off_t kWritebackStep = off_t{32} << 20;

// A stored picture's file, open, and its stored media type.
struct OpenedPicture {
  storage::FileDescriptor file;
  std::string mime_type;
};

// The picture's file, opened, or nothing when it has none. Writes go on while a download is
// written: a picture saved again switches its row to a new file at the commit and deletes the old
// file just after. A file opened before that is read whole as it was (files are never written
// over); one deleted between reading its row and opening it is looked up once more, and its row
// then names the new file. Only a picture whose file is still gone counts as missing, as before.
Result<std::optional<OpenedPicture>> open_picture(const storage::AppDataDirProvider& provider,
                                                  const PictureSlot& slot) {
  for (int look = 0;; ++look) {
    auto picture = storage::find_picture_file(provider, slot.prompt_id, slot.kind);
    if (!picture) return std::move(picture).take_error();
    if (!*picture) return std::optional<OpenedPicture>();
    storage::FileDescriptor file(::open((*picture)->path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() >= 0) {
      return std::optional<OpenedPicture>(OpenedPicture{std::move(file), (*picture)->mime_type});
    }
    if (errno != ENOENT || look > 0) return std::optional<OpenedPicture>();
  }
}

class FileWriter {
 public:
  explicit FileWriter(int fd) : fd_(fd) {}

  Result<> write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(storage::os_error_text(errno));
      bytes.remove_prefix(static_cast<size_t>(n));
      written_ += n;
      if (written_ - started_ >= kWritebackStep) pace();
    }
    return ok();
  }

  // The picture as a JSON string holding its data URL, as a full load of the library gives it;
  // null when it has no file. Gives whether the picture went in.
  Result<bool> write_picture(const std::optional<OpenedPicture>& picture) {
    if (!picture) {
      if (auto written = write("null"); !written) return std::move(written).take_error();
      return false;
    }
    const storage::FileDescriptor& file = picture->file;
    std::string head = "\"data:";
    storage::append_escaped(head, picture->mime_type);
    head.append(";base64,");
    if (auto written = write(head); !written) return std::move(written).take_error();
    std::vector<uint8_t> chunk(kReadChunk);
    std::string encoded(storage::base64::encoded_size(kReadChunk), '\0');
    size_t filled = 0;
    for (;;) {
      const ssize_t n = ::read(file.get(), chunk.data() + filled, chunk.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(storage::os_error_text(errno));
      filled += static_cast<size_t>(n);
      if (n == 0 || filled == chunk.size()) {
        const size_t length = storage::base64::encode(chunk.data(), filled, encoded.data());
        if (auto written = write({encoded.data(), length}); !written) {
          return std::move(written).take_error();
        }
        if (n == 0) break;
        filled = 0;
      }
    }
    if (auto written = write("\""); !written) return std::move(written).take_error();
    return true;
  }

 private:
  // Starts the writeback of the step just written, then waits for the step before it and lets its
  // pages go. A file of gigabytes so never sits in memory whole, to be written back at once (by
  // the kernel's own threads, beside the window's) when the final fsync comes; the download moves
  // at the disk's pace instead, from this thread. Both calls are advice: an error shows in the
  // fsync.
  void pace() {
    (void)::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
    if (started_ > waited_) {
      (void)::sync_file_range(
          fd_, waited_, started_ - waited_,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      (void)::posix_fadvise(fd_, waited_, started_ - waited_, POSIX_FADV_DONTNEED);
    }
    waited_ = started_;
    started_ = written_;
  }

  int fd_;
  off_t written_ = 0;
  off_t started_ = 0;  // writeback started up to here
  off_t waited_ = 0;   // written back up to here
};

// Moves the finished file to a free name; never replaces a file that appeared meanwhile.
Result<fs::path> publish(const fs::path& partial, const fs::path& dir, const std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path target = unique_download_path(dir, name);
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    if (errno != EEXIST) return fail(storage::os_error_text(errno));
  }
  return fail("no free name in the Downloads folder");
}

// A new hidden partial file in `dir`, locked by this writer. The lock is taken on the file the
// name named at that moment: if the start-up sweep took the name first, another one is made.
Result<std::pair<storage::FileDescriptor, fs::path>> new_partial_file(const fs::path& dir) {
  for (;;) {
    std::string name = (dir / (std::string(kPartialDownloadPrefix) + "XXXXXX")).string();
    storage::FileDescriptor file(::mkostemp(name.data(), O_CLOEXEC));
    if (file.get() < 0) return fail(storage::os_error_text(errno));
    if (::flock(file.get(), LOCK_EX) != 0) return fail(storage::os_error_text(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && info.st_nlink > 0) {
      return std::pair(std::move(file), fs::path(name));
    }
  }
}

}  // namespace

Result<WrittenDownload> write_download(const fs::path& dir, const std::string& suggested_name,
                                       std::string_view text, std::string_view token,
                                       const std::vector<PictureSlot>& pictures,
                                       const storage::AppDataDirProvider& provider) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  auto made = new_partial_file(dir);
  if (!made) return std::move(made).take_error();
  storage::FileDescriptor& file = made->first;
  const fs::path& partial = made->second;
  size_t missing = 0;
  const auto abandon = [&](std::string message) {
    file.close();
    ::unlink(partial.c_str());
    return fail(std::move(message));
  };

  FileWriter out(file.get());
  const std::string marker = "\"\\u0000" + std::string(token) + ":";
  size_t at = 0;
  while (true) {
    const size_t found = token.empty() ? std::string_view::npos : text.find(marker, at);
    if (found == std::string_view::npos) break;
    const size_t digits = found + marker.size();
    size_t index = 0;
    const auto [end, error] =
        std::from_chars(text.data() + digits, text.data() + text.size(), index);
    if (error != std::errc() || end == text.data() + text.size() || *end != '"' ||
        index >= pictures.size()) {
      return abandon("a picture placeholder names no picture");
    }
    if (auto written = out.write(text.substr(at, found - at)); !written) {
      return abandon(written.error());
    }
    auto picture = open_picture(provider, pictures[index]);
    if (!picture) return abandon(picture.error());
    auto written = out.write_picture(*picture);
    if (!written) return abandon(written.error());
    if (!*written) ++missing;
    at = static_cast<size_t>(end - text.data()) + 1;
  }
  if (auto written = out.write(text.substr(at)); !written) return abandon(written.error());
  if (::fsync(file.get()) != 0) return abandon(storage::os_error_text(errno));
  // Renamed while still locked: the sweep never takes a file that is about to be published.
  auto published = publish(partial, dir, suggested_name);
  if (!published) return abandon(published.error());
  file.close();
  return WrittenDownload{std::move(*published), missing};
}

}  // namespace lumicrate::service
