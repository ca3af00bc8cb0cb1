#include "storage/assets.h"

#include <algorithm>
#include <cstdio>

#include "storage/base64.h"
#include "storage/constants.h"
#include "storage/data_dir.h"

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

// Whether a picture other than (prompt_id, kind) is stored under `filename`.
Result<bool> name_taken_by_other(const Connection& db, std::string_view filename,
                                 std::string_view prompt_id, std::string_view kind) {
  auto select = db.prepare(
      "SELECT 1 FROM prompt_assets WHERE filename = ?1 AND (prompt_id <> ?2 OR kind <> ?3) LIMIT 1");
  if (!select) return std::move(select).take_error();
  select->bind(1, filename).bind(2, prompt_id).bind(3, kind);
  const int rc = select->step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(db.message());
  return rc == SQLITE_ROW;
}

// The longest safe forms of an id and of a kind that a file name takes whole. With "_", the short
// hash, a counter and the extension, the name stays well under the file system's limit of 255
// bytes (NAME_MAX); every form up to these lengths is used as it is, so the names of stored
// libraries do not change.
constexpr size_t kMaxIdPart = 150;
constexpr size_t kMaxKindPart = 40;

// The picture's file name: the safe forms of id and kind with the extension, unless another
// stored picture already has that name (ids that differ only in replaced characters); then a
// short hash of the exact id and kind keeps them apart. A safe form too long for a file name is
// cut, and the name then always carries the hash: ids that begin alike keep files of their own.
Result<std::string> choose_file_name(const Connection& db, std::string_view prompt_id,
                                     std::string_view kind, std::string_view extension) {
  std::string id_part = safe_file_name_part(prompt_id);
  std::string kind_part = safe_file_name_part(kind);
  const bool cut = id_part.size() > kMaxIdPart || kind_part.size() > kMaxKindPart;
  id_part.resize(std::min(id_part.size(), kMaxIdPart));
  kind_part.resize(std::min(kind_part.size(), kMaxKindPart));
  const std::string stem = id_part + "_" + kind_part;
  const std::string hashed = stem + "-" + short_hash(prompt_id, kind);
  const std::string dot_extension = "." + std::string(extension);
  std::string name = (cut ? hashed : stem) + dot_extension;
  for (int attempt = cut ? 2 : 1;; ++attempt) {
    auto taken = name_taken_by_other(db, name, prompt_id, kind);
    if (!taken) return std::move(taken).take_error();
    if (!*taken) return name;
    name = hashed;
    if (attempt > 1) name.append("-").append(std::to_string(attempt));
    name.append(dot_extension);
  }
}

struct StoredPicture {
  std::string filename;
  std::string mime_type;
};

Result<std::optional<StoredPicture>> stored_picture(const Connection& db,
                                                    std::string_view prompt_id,
                                                    std::string_view kind) {
  auto select = db.prepare(
      "SELECT filename, mime_type FROM prompt_assets WHERE prompt_id = ?1 AND kind = ?2");
  if (!select) return std::move(select).take_error();
  select->bind(1, prompt_id).bind(2, kind);
  const int rc = select->step();
  if (rc == SQLITE_DONE) return std::optional<StoredPicture>();
  if (rc != SQLITE_ROW) return fail(db.message());
  return std::optional<StoredPicture>(
      StoredPicture{std::string(select->column_text(0)), std::string(select->column_text(1))});
}

// The most of a picture decoded at once on its way into its file.
constexpr size_t kDecodePiece = size_t{1} << 20;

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

// Stores the bytes `source` writes as the picture of (prompt_id, kind), of `media_type`.
Result<> write_picture(const Connection& db, PictureFileChanges& files, std::string_view prompt_id,
                       std::string_view kind, std::string_view media_type,
                       const PictureFileChanges::ByteSource& source) {
  auto name = choose_file_name(db, prompt_id, kind, extension_for(media_type));
  if (!name) return std::move(name).take_error();
  auto previous = stored_picture(db, prompt_id, kind);
  if (!previous) return std::move(previous).take_error();
  if (auto written = files.replace(*name, source); !written) return written;

  // Saving a picture again with its media type unchanged leaves the row as it is: rewriting an
  // identical row would only cost a commit.
  const auto& stored = *previous;
  if (stored && stored->filename == *name && stored->mime_type == media_type) return ok();

  auto insert = db.prepare(
      "INSERT OR REPLACE INTO prompt_assets (prompt_id, kind, filename, mime_type) VALUES (?1, ?2, ?3, ?4)");
  if (!insert) {
    files.undo_last_replace();
    return std::move(insert).take_error();
  }
  insert->bind(1, prompt_id).bind(2, kind).bind(3, *name).bind(4, media_type);
  if (insert->step() != SQLITE_DONE) {
    std::string message = db.message();
    files.undo_last_replace();
    return fail(std::move(message));
  }
  // A picture saved under another extension than before leaves its old file unreferenced.
  if (stored && stored->filename != *name) files.remove_once_committed(stored->filename);
  return ok();
}

}  // namespace

Result<> write_asset(const Connection& db, PictureFileChanges& files, std::string_view prompt_id,
                     std::string_view kind, std::string_view data_url) {
  const auto url = parse_data_url(data_url);
  if (!url) return fail("Invalid data URL");
  // Decoded a piece at a time straight into the new file: a picture of megabytes takes no buffer
  // of its own size (and no fresh memory to fault in); bad base64 leaves no file behind.
  std::vector<uint8_t> buffer(std::min(url->payload.size() / 4 * 3 + 3, kDecodePiece));
  return write_picture(db, files, prompt_id, kind, url->media_type,
                       [&](const base64::ByteSink& write) {
                         return base64::decode_in_pieces(url->payload, buffer, write);
                       });
}

Result<> write_asset_bytes(const Connection& db, PictureFileChanges& files,
                           std::string_view prompt_id, std::string_view kind,
                           std::string_view media_type, std::span<const uint8_t> bytes) {
  return write_picture(db, files, prompt_id, kind, media_type,
                       [&](const base64::ByteSink& write) { return write(bytes); });
}

Result<> remove_asset(const Connection& db, PictureFileChanges& files, std::string_view prompt_id,
                      std::string_view kind) {
  auto select = db.prepare("SELECT filename FROM prompt_assets WHERE prompt_id = ?1 AND kind = ?2");
  if (!select) return std::move(select).take_error();
  select->bind(1, prompt_id).bind(2, kind);
  for (int rc; (rc = select->step()) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) return fail(db.message());
    // A file still named by another picture's row stays (libraries written before file names
    // were kept distinct may share one); that is checked once the row is gone.
    files.remove_once_committed(std::string(select->column_text(0)));
  }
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
  // Declared after the transaction, so that on failure files are put back before the rollback.
  auto files = PictureFileChanges::start(dir->dir / kAssetsDirName);
  if (!files) return std::move(files).take_error();
  if (auto changed = change(*db, *files); !changed) return changed;
  files->sync_before_commit();
  if (auto committed = transaction->commit(); !committed) return committed;
  files->finish(*db);
  return ok();
}

Result<> save_prompt_asset(const AppDataDirProvider& provider, std::string_view prompt_id,
                           std::string_view kind, std::string_view data_url) {
  return run_picture_change(provider, [&](const Connection& db, PictureFileChanges& files) {
    return write_asset(db, files, prompt_id, kind, data_url);
  });
}

Result<> save_prompt_pictures(const AppDataDirProvider& provider,
                              std::span<const PictureBytes> pictures) {
  return run_picture_change(provider, [&](const Connection& db, PictureFileChanges& files) {
    for (const PictureBytes& picture : pictures) {
      if (auto written = write_asset_bytes(db, files, picture.prompt_id, picture.kind,
                                           picture.media_type, picture.bytes);
          !written) {
        return written;
      }
    }
    return ok();
  });
}

Result<> remove_prompt_asset(const AppDataDirProvider& provider, std::string_view prompt_id,
                             std::string_view kind) {
  return run_picture_change(provider, [&](const Connection& db, PictureFileChanges& files) {
    return remove_asset(db, files, prompt_id, kind);
  });
}

}  // namespace lumicrate::storage
