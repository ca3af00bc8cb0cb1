#include "storage/picture_lookup.h"

#include <sys/stat.h>

#include "storage/constants.h"
#include "storage/data_dir.h"
#include "storage/database.h"
#include "storage/files.h"

namespace lumicrate::storage {

std::optional<PictureStamp> stamp_picture_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return PictureStamp{static_cast<uint64_t>(info.st_size),
                      std::to_string(info.st_mtim.tv_sec) + "." +
                          std::to_string(info.st_mtim.tv_nsec) + "-" +
                          std::to_string(info.st_size)};
}

Result<std::optional<PictureFile>> find_picture_file(const AppDataDirProvider& provider,
                                                     std::string_view prompt_id,
                                                     std::string_view kind) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto select = db->prepare(
      "SELECT filename, mime_type FROM prompt_assets WHERE prompt_id = ?1 AND kind = ?2");
  if (!select) return std::move(select).take_error();
  select->bind(1, prompt_id).bind(2, kind);
  const int rc = select->step();
  if (rc == SQLITE_DONE) return std::optional<PictureFile>();
  if (rc != SQLITE_ROW) return fail(db->message());
  const std::string_view filename = select->column_text(0);
  if (!stays_inside_folder(filename) || filename.find('/') != std::string_view::npos) {
    return std::optional<PictureFile>();
  }

  auto dir = resolve_app_data_dir(provider);
  if (!dir) return std::move(dir).take_error();
  PictureFile picture{
      dir->dir / kAssetsDirName / filename, std::string(select->column_text(1)), 0, {}};
  auto stamp = stamp_picture_file(picture.path);
  if (!stamp) return std::optional<PictureFile>();
  picture.size = stamp->size;
  picture.version = std::move(stamp->version);
  return std::optional<PictureFile>(std::move(picture));
}

Result<> visit_listed_pictures(const AppDataDirProvider& provider, const PictureVisitor& visit) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto dir = resolve_app_data_dir(provider);
  if (!dir) return std::move(dir).take_error();
  const std::filesystem::path assets = dir->dir / kAssetsDirName;
  auto snapshot = Transaction::begin_read(*db);
  if (!snapshot) return std::move(snapshot).take_error();
  auto select = db->prepare(
      "SELECT prompt_id, kind, filename, mime_type FROM prompt_assets "
      "WHERE prompt_id IN (SELECT id FROM prompts)");
  if (!select) return std::move(select).take_error();
  for (int rc; (rc = select->step()) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) return fail(db->message());
    const std::string_view filename = select->column_text(2);
    std::optional<PictureStamp> stamp;
    if (stays_inside_folder(filename) && filename.find('/') == std::string_view::npos) {
      stamp = stamp_picture_file(assets / filename);
    }
    visit({select->column_text(0), select->column_text(1), select->column_text(3),
           stamp ? std::string_view(stamp->version) : std::string_view()});
  }
  return ok();
}

}  // namespace lumicrate::storage
