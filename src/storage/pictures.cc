#include "storage/pictures.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "storage/base64.h"
#include "storage/constants.h"
#include "storage/data_dir.h"
#include "storage/files.h"
#include "storage/picture_lookup.h"

namespace lumicrate::storage {

namespace {

// 64-bit FNV-1a of the exact id and kind, to tell apart pictures whose safe names collide.
std::string short_hash(std::string_view prompt_id, std::string_view kind) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  const auto mix = [&](std::string_view text) {
    for (const char c : text) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3ULL;
    }
  };
  mix(prompt_id);
  mix(std::string_view("\0", 1));
  mix(kind);
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash ^ (hash >> 32)));
  return text;
}

// Whether no stored picture is named `filename`.
Result<bool> name_is_free(const Connection& db, std::string_view filename) {
  auto select = db.prepare("SELECT 1 FROM prompt_assets WHERE filename = ?1 LIMIT 1");
  if (!select) return std::move(select).take_error();
  select->bind(1, filename);
  const int rc = select->step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(db.message());
  return rc == SQLITE_DONE;
}

// The longest safe forms of an id and of a kind that a file name takes whole. With "_", the short
// hash, a counter and the extension, the name stays well under the file system's limit of 255
// bytes (NAME_MAX); every form up to these lengths is used as it is, so the names of stored
// libraries do not change.
constexpr size_t kMaxIdPart = 150;
constexpr size_t kMaxKindPart = 40;

// The names a picture's new file may take, in the order they are tried: the safe forms of id and
// kind with the extension; then with a short hash of the exact id and kind, which keeps apart ids
// that differ only in replaced characters; then with a counter as well. A safe form too long for
// a file name is cut, and the name then always carries the hash, so that ids that begin alike
// keep files of their own. A picture saved again gets the next free name while its old file
// stays until the commit, so its names take turns.
class FileNames {
 public:
  FileNames(std::string_view prompt_id, std::string_view kind, std::string_view extension)
      : dot_extension_("." + std::string(extension)) {
    std::string id_part = safe_file_name_part(prompt_id);
    std::string kind_part = safe_file_name_part(kind);
    cut_ = id_part.size() > kMaxIdPart || kind_part.size() > kMaxKindPart;
    id_part.resize(std::min(id_part.size(), kMaxIdPart));
    kind_part.resize(std::min(kind_part.size(), kMaxKindPart));
    stem_ = id_part + "_" + kind_part;
    hashed_ = stem_ + "-" + short_hash(prompt_id, kind);
  }

  // The name of the attempt-th try, from 1.
  std::string operator()(int attempt) const {
    if (!cut_ && attempt == 1) return stem_ + dot_extension_;
    const int hashed_attempt = cut_ ? attempt : attempt - 1;
    if (hashed_attempt == 1) return hashed_ + dot_extension_;
    return hashed_ + "-" + std::to_string(hashed_attempt) + dot_extension_;
  }

 private:
  std::string dot_extension_;
  std::string stem_;
  std::string hashed_;
  bool cut_ = false;
};

// The name of the file the picture's row names, if there is a row.
Result<std::optional<std::string>> stored_file_name(const Connection& db,
                                                    std::string_view prompt_id,
                                                    std::string_view kind) {
  auto row = picture_row(db, prompt_id, kind);
  if (!row) return std::move(row).take_error();
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(std::move((*row)->filename));
}

// The most of a picture decoded at once on its way into its file.
constexpr size_t kDecodePiece = size_t{1} << 20;

// Hands a stored file's bytes to `write` a piece at a time.
Result<> copy_file(const std::filesystem::path& path, const base64::ByteSink& write) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return fail(os_error_text(errno));
  std::vector<uint8_t> piece(kDecodePiece);
  for (;;) {
    const ssize_t n = ::read(file.get(), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    if (n == 0) return ok();
    if (auto written = write(std::span(piece.data(), static_cast<size_t>(n))); !written) {
      return written;
    }
  }
}

}  // namespace

std::optional<DataUrl> parse_data_url(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = text.substr(0, comma);
  DataUrl url{"application/octet-stream", text.substr(comma + 1)};
  constexpr std::string_view kPrefix = "data:";
  if (header.starts_with(kPrefix)) {
    if (const size_t semicolon = header.find(';'); semicolon != std::string_view::npos) {
      url.media_type = header.substr(kPrefix.size(), semicolon - kPrefix.size());
    }
  }
  return url;
}

std::string safe_file_name_part(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte: its code point is already replaced
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-';
    safe.push_back(kept ? c : '_');
  }
  return safe;
}

std::string_view extension_for(std::string_view media_type) {
  struct Extension {
    std::string_view media_type;
    std::string_view extension;
  };
  static constexpr Extension kExtensions[] = {
      {"image/png", "png"}, {"image/jpeg", "jpg"},  {"image/jpg", "jpg"},
      {"image/gif", "gif"}, {"image/webp", "webp"}, {"image/svg+xml", "svg"},
  };
  for (const Extension& entry : kExtensions) {
    if (entry.media_type == media_type) return entry.extension;
  }
  return "bin";
}

namespace {

// Stores the bytes `source` writes as the picture of (prompt_id, kind), of `media_type`, in a new
// file; the file it replaces goes once the transaction has committed. Gives the new file's name.
Result<std::string> write_picture(const Connection& db, PictureFileChanges& files,
                                  std::string_view prompt_id, std::string_view kind,
                                  std::string_view media_type,
                                  const PictureFileChanges::ByteSource& source) {
  auto previous = stored_file_name(db, prompt_id, kind);
  if (!previous) return std::move(previous).take_error();
  const FileNames names(prompt_id, kind, extension_for(media_type));
  auto name =
      files.add(source, names, [&](const std::string& name) { return name_is_free(db, name); });
  if (!name) return std::move(name).take_error();

  auto insert = db.prepare(
      "INSERT OR REPLACE INTO prompt_assets (prompt_id, kind, filename, mime_type) VALUES (?1, ?2, ?3, ?4)");
  if (!insert) {
    files.undo_last_add();
    return std::move(insert).take_error();
  }
  insert->bind(1, prompt_id).bind(2, kind).bind(3, *name).bind(4, media_type);
  if (insert->step() != SQLITE_DONE) {
    std::string message = db.message();
    files.undo_last_add();
    return fail(std::move(message));
  }
  if (*previous) files.remove_once_committed(std::move(**previous));
  return std::move(*name);
}

}  // namespace

Result<> write_picture_data_url(const Connection& db, PictureFileChanges& files,
                                std::string_view prompt_id, std::string_view kind,
                                std::string_view data_url) {
  const auto url = parse_data_url(data_url);
  if (!url) return fail("Invalid data URL");
  // Decoded a piece at a time straight into the new file: a picture of megabytes takes no buffer
  // of its own size (and no fresh memory to fault in); bad base64 leaves no file behind.
  std::vector<uint8_t> buffer(std::min(url->payload.size() / 4 * 3 + 3, kDecodePiece));
  auto written = write_picture(db, files, prompt_id, kind, url->media_type,
                               [&](const base64::ByteSink& write) {
                                 return base64::decode_in_pieces(url->payload, buffer, write);
                               });
  if (!written) return std::move(written).take_error();
  return ok();
}

Result<std::string> write_picture_bytes(const Connection& db, PictureFileChanges& files,
                                        std::string_view prompt_id, std::string_view kind,
                                        std::string_view media_type,
                                        std::span<const uint8_t> bytes) {
  return write_picture(db, files, prompt_id, kind, media_type,
                       [&](const base64::ByteSink& write) { return write(bytes); });
}

Result<std::optional<StoredPictureFile>> copy_picture(
    const Connection& db, PictureFileChanges& files, std::string_view prompt_id,
    std::string_view kind, std::string_view from_prompt_id, std::string_view from_kind) {
  auto source = find_picture_file(db, files.assets(), from_prompt_id, from_kind);
  if (!source) return std::move(source).take_error();
  if (!*source) {
    if (auto removed = remove_picture(db, files, prompt_id, kind); !removed) {
      return std::move(removed).take_error();
    }
    return std::optional<StoredPictureFile>();
  }
  const PictureFile& from = **source;
  auto name =
      write_picture(db, files, prompt_id, kind, from.mime_type,
                    [&](const base64::ByteSink& write) { return copy_file(from.path, write); });
  if (!name) return std::move(name).take_error();
  return std::optional<StoredPictureFile>(StoredPictureFile{std::move(*name), from.mime_type});
}

Result<> remove_picture(const Connection& db, PictureFileChanges& files, std::string_view prompt_id,
                        std::string_view kind) {
  auto stored = stored_file_name(db, prompt_id, kind);
  if (!stored) return std::move(stored).take_error();
  // A file still named by another picture's row stays (libraries written before file names were
  // kept distinct may share one); that is checked once the row is gone.
  if (*stored) files.remove_once_committed(std::move(**stored));
  auto remove = db.prepare("DELETE FROM prompt_assets WHERE prompt_id = ?1 AND kind = ?2");
  if (!remove) return std::move(remove).take_error();
  remove->bind(1, prompt_id).bind(2, kind);
  if (remove->step() != SQLITE_DONE) return fail(db.message());
  return ok();
}

Result<> run_picture_change(const AppDataDirProvider& provider, const PictureChange& change) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto transaction = Transaction::begin(*db);
  if (!transaction) return std::move(transaction).take_error();
  auto dir = resolve_app_data_dir(provider);
  if (!dir) return std::move(dir).take_error();
  // Declared after the transaction, so that on failure the new files go before the rollback.
  auto files = PictureFileChanges::start(dir->dir / kPicturesDirName);
  if (!files) return std::move(files).take_error();
  if (auto changed = change(*db, *files); !changed) return changed;
  files->sync_before_commit();
  if (auto committed = transaction->commit(); !committed) return committed;
  files->finish(*db);
  return ok();
}

Result<> save_prompt_picture(const AppDataDirProvider& provider, std::string_view prompt_id,
                             std::string_view kind, std::string_view data_url) {
  return run_picture_change(provider, [&](const Connection& db, PictureFileChanges& files) {
    return write_picture_data_url(db, files, prompt_id, kind, data_url);
  });
}

bool is_picture_media_type(std::string_view media_type) {
  constexpr std::string_view kPrefix = "image/";
  constexpr size_t kMaxSubtype = 127;
  if (media_type.size() <= kPrefix.size()) return false;
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(media_type[i])) != kPrefix[i]) return false;
  }
  const std::string_view subtype = media_type.substr(kPrefix.size());
  if (subtype.size() > kMaxSubtype || !std::isalnum(static_cast<unsigned char>(subtype[0]))) {
    return false;
  }
  return std::all_of(subtype.begin(), subtype.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
  });
}

std::optional<std::string> picture_refusal(const PictureBytes& picture) {
  if (picture.prompt_id.empty()) return "no prompt id";
  if (std::find(std::begin(kPictureKinds), std::end(kPictureKinds), picture.kind) ==
      std::end(kPictureKinds)) {
    return "the kind must be image, startFrame, endFrame or referenceImage";
  }
  if (!is_picture_media_type(picture.media_type)) return "the type must be an image media type";
  if (picture.bytes.empty()) return "no bytes";
  if (picture.bytes.size() > kMaxPictureBytes) return "over 32 MiB";
  return std::nullopt;
}

Result<> remove_prompt_picture(const AppDataDirProvider& provider, std::string_view prompt_id,
                               std::string_view kind) {
  return run_picture_change(provider, [&](const Connection& db, PictureFileChanges& files) {
    return remove_picture(db, files, prompt_id, kind);
  });
}

}  // namespace lumicrate::storage
