/*
 * Finds stored pictures and reads them. For one picture, the prompt id and kind select a row, the
 * row's file name is checked and joined to the assets folder, and the file there gives the size
 * and version. The listing sends its rows through the same name check and stamp, so both give the
 * same version for an unchanged file. A failed database call comes back as an error, while a
 * missing row, a refused name or a missing file comes back as an empty value.
 */
#include "storage/picture_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "storage/base64.h"
#include "storage/constants.h"
#include "storage/data_dir.h"
#include "storage/database.h"
#include "storage/files.h"
#include "storage/url_query.h"

namespace lumicrate::storage {

std::optional<std::filesystem::path> picture_file_path(const std::filesystem::path& assets,
                                                       std::string_view filename) {
  // A slash is refused even when the name stays inside, so "a/b.png" gives nothing and a path
  // returned here is always a direct child of the assets folder.
  if (!stays_inside_folder(filename) || filename.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  return assets / filename;
}

std::optional<PictureStamp> stamp_picture_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // A file of 2048 bytes changed at 1700000000 s and 5 ns gets "1700000000.5-2048". The
  // nanoseconds are not padded with zeros, so the text is a label and not a decimal time.
  return PictureStamp{static_cast<uint64_t>(info.st_size),
                      std::to_string(info.st_mtim.tv_sec) + "." +
                          std::to_string(info.st_mtim.tv_nsec) + "-" +
                          std::to_string(info.st_size)};
}

Result<std::optional<PictureRow>> picture_row(const Connection& db, std::string_view prompt_id,
                                              std::string_view kind) {
  auto select = db.prepare(
      "SELECT filename, mime_type FROM prompt_assets WHERE prompt_id = ?1 AND kind = ?2");
  if (!select) return std::move(select).take_error();
  select->bind(1, prompt_id).bind(2, kind);
  const int rc = select->step();
  if (rc == SQLITE_DONE) return std::optional<PictureRow>();
  if (rc != SQLITE_ROW) return fail(db.message());
  // Copied into strings because SQLite's column text does not outlive the statement, which ends
  // with this function.
  return std::optional<PictureRow>(
      PictureRow{std::string(select->column_text(0)), std::string(select->column_text(1))});
}

Result<std::optional<PictureFile>> find_picture_file(const AppDataDirProvider& provider,
                                                     std::string_view prompt_id,
                                                     std::string_view kind) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto dir = resolve_app_data_dir(provider);
  if (!dir) return std::move(dir).take_error();
  return find_picture_file(*db, dir->dir / kPicturesDirName, prompt_id, kind);
}

Result<std::optional<PictureFile>> find_picture_file(const Connection& db,
                                                     const std::filesystem::path& assets,
                                                     std::string_view prompt_id,
                                                     std::string_view kind) {
  auto row = picture_row(db, prompt_id, kind);
  if (!row) return std::move(row).take_error();
  if (!*row) return std::optional<PictureFile>();
  auto path = picture_file_path(assets, (*row)->filename);
  // A refused name, like a missing file below, counts as no picture and not as an error;
  // copy_picture then removes the target's own picture.
  if (!path) return std::optional<PictureFile>();
  PictureFile picture{std::move(*path), std::move((*row)->mime_type), 0, {}};
  auto stamp = stamp_picture_file(picture.path);
  if (!stamp) return std::optional<PictureFile>();
  picture.size = stamp->size;
  picture.version = std::move(stamp->version);
  return std::optional<PictureFile>(std::move(picture));
}

std::optional<PictureKey> parse_picture_url(std::string_view text) {
  constexpr std::string_view kPrefix = "/pictures?";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  auto query = parse_query(text.substr(kPrefix.size()));
  if (!query) return std::nullopt;
  const auto id = query->find("id");
  const auto kind = query->find("kind");
  // Both parameters must be present, in either order, and others are ignored:
  // "/pictures?kind=image&id=a&x=1" gives id "a" and kind "image". Whether such a picture exists
  // is not checked here.
  if (id == query->end() || kind == query->end()) return std::nullopt;
  return PictureKey{std::move(id->second), std::move(kind->second)};
}

Result<std::string> picture_data_url(const PictureFile& picture) {
  FileDescriptor file(::open(picture.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return fail(os_error_text(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(os_error_text(errno));
  // Read whole into a buffer of the file's size, then encoded once into the text's own room.
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  size_t filled = 0;
  // A read may return fewer bytes than asked for, so it repeats until the buffer is full. If the
  // file has shrunk since fstat, the read of 0 bytes ends the loop, and only the filled bytes are
  // encoded.
  while (filled < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  std::string url = "data:" + picture.mime_type + ";base64,";
  // Where the base64 begins: 22 for "data:image/png;base64,". An empty file gives the head alone.
  const size_t head = url.size();
  url.resize(head + base64::encoded_size(filled));
  base64::encode(bytes.data(), filled, url.data() + head);
  return url;
}

Result<> visit_listed_pictures(const AppDataDirProvider& provider, const PictureVisitor& visit) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto dir = resolve_app_data_dir(provider);
  if (!dir) return std::move(dir).take_error();
  const std::filesystem::path assets = dir->dir / kPicturesDirName;
  // Keeps the rows consistent for the whole walk. Files are outside the snapshot, so one may be
  // gone when its row is reached.
  auto snapshot = Transaction::begin_read(*db);
  if (!snapshot) return std::move(snapshot).take_error();
  auto select = db->prepare(
      "SELECT prompt_id, kind, filename, mime_type FROM prompt_assets "
      "WHERE prompt_id IN (SELECT id FROM prompts)");
  if (!select) return std::move(select).take_error();
  // An error part way ends the walk after earlier rows have already been handed to the visitor.
  for (int rc; (rc = select->step()) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) return fail(db->message());
    std::optional<PictureStamp> stamp;
    if (const auto path = picture_file_path(assets, select->column_text(2))) {
      stamp = stamp_picture_file(*path);
    }
    // The column text lasts only until the next step and the stamp until the end of this pass, so
    // the visitor must copy whatever it keeps. A row with a refused name is still visited, with an
    // empty version.
    visit({select->column_text(0), select->column_text(1), select->column_text(3),
           stamp ? std::string_view(stamp->version) : std::string_view()});
  }
  return ok();
}

}  // namespace lumicrate::storage
