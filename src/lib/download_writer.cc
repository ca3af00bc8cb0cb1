/*
 * Writes a text to the download folder, replacing each picture placeholder in it with the stored
 * picture as a base64 data URL. write_download copies the text between placeholders and streams
 * the pictures through FileWriter, so no whole picture is held in memory. Everything goes to a
 * temporary file first, which publish renames to a free name only after it has been synced and
 * closed. A failure on the way removes the temporary file.
 */
#include "lib/download_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "lib/download_folder.h"
#include "lib/leftovers.h"
#include "storage/base64.h"
#include "storage/files.h"
#include "storage/json_text.h"
#include "storage/picture_lookup.h"

namespace lumicrate::host {

namespace fs = std::filesystem;
using storage::fail;
using storage::ok;
using storage::Result;

namespace {

// Pictures are read in pieces of a multiple of three bytes, so each piece encodes on its own.
constexpr size_t kReadChunk = size_t{3} * 256 * 1024;

// Borrows the descriptor, which must stay open while this object writes and is closed by its
// owner.
class FileWriter {
 public:
  explicit FileWriter(int fd) : fd_(fd) {}

  // The kernel may accept fewer bytes than offered, so the loop drops what was written and offers
  // the rest; an interrupted call is repeated.
  Result<> write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(storage::os_error_text(errno));
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return ok();
  }

  // The picture as a JSON string holding its data URL, as a full load of the library gives it.
  Result<> write_picture(const storage::PictureFile& picture) {
    std::string head = "\"data:";
    storage::append_escaped(head, picture.mime_type);
    head.append(";base64,");
    if (auto written = write(head); !written) return written;
    storage::FileDescriptor file(::open(picture.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return fail(storage::os_error_text(errno));
    std::vector<uint8_t> chunk(kReadChunk);
    std::string encoded(storage::base64::encoded_size(kReadChunk), '\0');
    size_t filled = 0;
    for (;;) {
      const ssize_t n = ::read(file.get(), chunk.data() + filled, chunk.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(storage::os_error_text(errno));
      filled += static_cast<size_t>(n);
      // Encodes only a full chunk or the end of the file. A short read in between must keep
      // filling, because base64 pads any piece whose length is not a multiple of three, and
      // padding in the middle would break the data. The buffer is never full when read is called,
      // so 0 can only mean the end.
      if (n == 0 || filled == chunk.size()) {
        const size_t length = storage::base64::encode(chunk.data(), filled, encoded.data());
        if (auto written = write({encoded.data(), length}); !written) return written;
        if (n == 0) break;
        filled = 0;
      }
    }
    return write("\"");
  }

 private:
  int fd_;
};

// Moves the finished file to a free name; never replaces a file that appeared meanwhile.
Result<fs::path> publish(const fs::path& partial, const fs::path& dir, const std::string& name) {
  // Another program can take the name between the lookup and the rename. RENAME_NOREPLACE then
  // fails with EEXIST and a new name is sought; any other error ends the attempts.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path target = unique_download_path(dir, name);
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    if (errno != EEXIST) return fail(storage::os_error_text(errno));
  }
  return fail("no free name in the Downloads folder");
}

}  // namespace

Result<fs::path> write_download(const fs::path& dir, const std::string& suggested_name,
                                std::string_view text, std::string_view token,
                                const std::vector<PictureSlot>& pictures,
                                const storage::AppDataDirProvider& provider) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Created in the target folder itself, so the later rename stays within one directory. mkostemp
  // replaces the XXXXXX in place, which is why the path is read back from partial_name afterwards.
  std::string partial_name = (dir / (std::string(kPartialDownloadPrefix) + "XXXXXX")).string();
  storage::FileDescriptor file(::mkostemp(partial_name.data(), O_CLOEXEC));
  if (file.get() < 0) return fail(storage::os_error_text(errno));
  const fs::path partial(partial_name);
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
    // The end of the text is tested before *end is read, and the number must run right up to the
    // closing quote.
    if (error != std::errc() || end == text.data() + text.size() || *end != '"' ||
        index >= pictures.size()) {
      return abandon("a picture placeholder names no picture");
    }
    if (auto written = out.write(text.substr(at, found - at)); !written) {
      return abandon(written.error());
    }
    // A failed lookup and a picture that is not there both abandon the whole download, so no file
    // appears with a gap in it.
    auto picture =
        storage::find_picture_file(provider, pictures[index].prompt_id, pictures[index].kind);
    if (!picture || !*picture) return abandon("a stored picture could not be read");
    if (auto written = out.write_picture(**picture); !written) return abandon(written.error());
    at = static_cast<size_t>(end - text.data()) + 1;
  }
  if (auto written = out.write(text.substr(at)); !written) return abandon(written.error());
  // The error text is made before abandon runs, so its close and unlink cannot change errno first.
  if (::fsync(file.get()) != 0 || file.close() != 0) return abandon(storage::os_error_text(errno));
  auto published = publish(partial, dir, suggested_name);
  if (!published) ::unlink(partial.c_str());
  return published;
}

}  // namespace lumicrate::host
