#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "storage/app_paths.h"
#include "storage/database.h"
#include "storage/picture_files.h"
#include "storage/result.h"

namespace lumicrate::storage {

// The picture kinds the UI stores, in the order in which a prompt's pictures are handled.
inline constexpr std::string_view kPictureKinds[] = {"image", "startFrame", "endFrame",
                                                     "referenceImage"};

struct DataUrl {
  std::string_view media_type;  // as written, case kept; "application/octet-stream" if none
  std::string_view payload;     // always read as base64
};

// Splits a data URL at its first ","; no comma means it is no data URL.
std::optional<DataUrl> parse_data_url(std::string_view text);

// Keeps ASCII letters, digits and "-"; every other character (each code point) becomes "_".
std::string safe_file_name_part(std::string_view text);

// File extension for a media type, compared exactly; unknown types get "bin".
std::string_view extension_for(std::string_view media_type);

// Stores a picture inside the caller's transaction: decodes the data URL into a new file through
// `files` and points its index row at it; the file it replaces goes after the commit. A picture
// never shares its file with another prompt's or kind's picture. On failure the files and the row
// are as they were.
Result<> write_picture_data_url(const Connection& db, PictureFileChanges& files,
                                std::string_view prompt_id, std::string_view kind,
                                std::string_view data_url);

// Stores a picture given as its bytes and media type, by the rules of write_picture_data_url; gives
// the name of its new file.
Result<std::string> write_picture_bytes(const Connection& db, PictureFileChanges& files,
                                        std::string_view prompt_id, std::string_view kind,
                                        std::string_view media_type,
                                        std::span<const uint8_t> bytes);

// A picture file a transaction wrote: its name in the assets folder and its media type.
struct StoredPictureFile {
  std::string name;
  std::string media_type;
};

// Stores a copy of another stored picture (a duplicate's) as the picture of (prompt_id, kind),
// by the rules of write_picture_data_url: the file is copied, never shared. When the other picture
// has no file (no row, or its file is gone) the copy is no picture: any picture of (prompt_id,
// kind) is removed and nothing is given.
Result<std::optional<StoredPictureFile>> copy_picture(
    const Connection& db, PictureFileChanges& files, std::string_view prompt_id,
    std::string_view kind, std::string_view from_prompt_id, std::string_view from_kind);

// Deletes the picture's index row inside the caller's transaction; its file goes once the
// transaction has committed (unless another row still names it).
Result<> remove_picture(const Connection& db, PictureFileChanges& files, std::string_view prompt_id,
                        std::string_view kind);

// Runs `change` in one transaction on its own connection, with a change set for the assets
// folder: new files are written before the commit, under names of their own; the files of
// replaced and deleted rows are deleted after it. A failure leaves rows and files as they were.
using PictureChange = std::function<Result<>(const Connection&, PictureFileChanges&)>;
Result<> run_picture_change(const AppDataDirProvider& provider, const PictureChange& change);

// The commands: each opens its own connection and runs in one transaction.
Result<> save_prompt_picture(const AppDataDirProvider& provider, std::string_view prompt_id,
                             std::string_view kind, std::string_view data_url);
Result<> remove_prompt_picture(const AppDataDirProvider& provider, std::string_view prompt_id,
                               std::string_view kind);
// The largest picture stored from its bytes: the editor takes files of up to 4 MiB, and an
// import file may bring larger ones made elsewhere. A history entry holds whole versions with
// their pictures, so one picture of hundreds of megabytes would make every read of it crawl.
inline constexpr size_t kMaxPictureBytes = size_t{32} << 20;

// Whether a media type may be stored with a picture sent as its bytes: "image/" and a subtype of
// the characters a registered media type name may hold (so never a "," or ";" or a quote, which
// would break the data URL and the history text it goes into).
bool is_picture_media_type(std::string_view media_type);

// A picture given as its bytes, as the page sends it.
struct PictureBytes {
  std::string_view prompt_id;
  std::string_view kind;
  std::string_view media_type;
  std::span<const uint8_t> bytes;
};

// Why a picture sent as its bytes cannot be stored (no prompt id, a kind that is not a picture
// kind, a media type that is_picture_media_type refuses, no bytes or more than kMaxPictureBytes),
// or nothing when it can.
std::optional<std::string> picture_refusal(const PictureBytes& picture);

}  // namespace lumicrate::storage
