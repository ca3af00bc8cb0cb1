#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/app_paths.h"
#include "storage/database.h"
#include "storage/load.h"
#include "storage/result.h"

namespace lumicrate::storage {

// A stored picture's file, found through the picture index only.
struct PictureFile {
  std::filesystem::path path;
  std::string mime_type;  // as stored with the row
  uint64_t size = 0;
  // Changes whenever the file is replaced (its modification time and size), so that a URL that
  // carries it is fetched again after a save and can be cached for good until then.
  std::string version;
};

// A picture's row: the name of its file in the assets folder and its stored media type.
struct PictureRow {
  std::string filename;
  std::string mime_type;
};

// The row of the picture of this prompt and kind, or nothing when there is none: the one query
// through which every reader of a picture's row finds it.
Result<std::optional<PictureRow>> picture_row(const Connection& db, std::string_view prompt_id,
                                              std::string_view kind);

// The path of a stored picture file in the assets folder, or nothing when the stored name would
// reach outside it (a row must never steer a read elsewhere).
std::optional<std::filesystem::path> picture_file_path(const std::filesystem::path& assets,
                                                       std::string_view filename);

// The size and version of a picture file, or nothing when it is not a regular file.
struct PictureStamp {
  uint64_t size = 0;
  std::string version;
};
std::optional<PictureStamp> stamp_picture_file(const std::filesystem::path& path);

// The file of the picture of this prompt and kind, or nothing when no row names one, the file is
// gone, or the stored name would reach outside the assets folder. The page asks by id and kind;
// it never names a path.
Result<std::optional<PictureFile>> find_picture_file(const AppDataDirProvider& provider,
                                                     std::string_view prompt_id,
                                                     std::string_view kind);
// The same, on an open connection to the library whose assets folder is `assets`.
Result<std::optional<PictureFile>> find_picture_file(const Connection& db,
                                                     const std::filesystem::path& assets,
                                                     std::string_view prompt_id,
                                                     std::string_view kind);

// The prompt id and kind a picture URL of the library index names
// ("/pictures?id=ID&kind=KIND&…", percent-encoded), or nothing for any other text.
struct PictureKey {
  std::string prompt_id;
  std::string kind;
};
std::optional<PictureKey> parse_picture_url(std::string_view text);

// The picture as a data URL, as load_app_data gives it: its stored media type, then the base64
// of its file.
Result<std::string> picture_data_url(const PictureFile& picture);

// Hands `visit` every stored picture of a prompt in the list, with the version of its file as
// the library index gives it (empty when the file is gone). Reads only, in one read transaction.
using PictureVisitor = std::function<void(const PictureReference&)>;
Result<> visit_listed_pictures(const AppDataDirProvider& provider, const PictureVisitor& visit);

}  // namespace lumicrate::storage
