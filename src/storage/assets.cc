#include "storage/assets.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "storage/base64.h"
#include "storage/constants.h"
#include "storage/data_dir.h"
#include "storage/files.h"

namespace lumicrate::storage {

namespace fs = std::filesystem;

namespace {

// Writes `bytes` to `target` so that `target` holds either its old content or all of the new:
// the bytes go to a temporary file beside it, are flushed, and the temporary file is renamed over
// the target. The temporary name derives from the target's, so one left behind by a crash is
// overwritten by the next save of the same picture.
Result<> replace_file(const fs::path& folder, const std::string& name,
                      const std::vector<uint8_t>& bytes) {
  const std::string target = (folder / name).string();
  const std::string temporary = (folder / ("." + name + ".saving")).string();
  FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) return fail(os_error_text(errno));
  const auto abandon = [&](int error) {
    file.close();
    ::unlink(temporary.c_str());
    return fail(os_error_text(error));
  };
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon(errno);
    written += static_cast<size_t>(n);
  }
  if (::fsync(file.get()) != 0) return abandon(errno);
  if (file.close() != 0) return abandon(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return abandon(errno);
  // The rename itself must reach the disk before the index row that names the file does.
  if (FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0) {
    ::fsync(dir.get());
  }
  return ok();
}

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

// The picture's file name: the safe forms of id and kind with the extension, unless another
// stored picture already has that name (ids that differ only in replaced characters); then a
// short hash of the exact id and kind keeps them apart.
Result<std::string> choose_file_name(const Connection& db, std::string_view prompt_id,
                                     std::string_view kind, std::string_view extension) {
  const std::string stem = safe_file_name_part(prompt_id) + "_" + safe_file_name_part(kind);
  std::string name = stem + "." + std::string(extension);
  for (int attempt = 1;; ++attempt) {
    auto taken = name_taken_by_other(db, name, prompt_id, kind);
    if (!taken) return std::move(taken).take_error();
    if (!*taken) return name;
    name = stem + "-" + short_hash(prompt_id, kind) + (attempt > 1 ? "-" + std::to_string(attempt) : "") +
           "." + std::string(extension);
  }
}

struct StoredPicture {
  std::string filename;
  std::string mime_type;
};

Result<std::optional<StoredPicture>> stored_picture(const Connection& db, std::string_view prompt_id,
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

// Deletes a picture file unless an index row still names it. Failures are passed over: a file
// that stays behind is never read again.
void delete_unreferenced_file(const Connection& db, const fs::path& assets, const std::string& name) {
  auto select = db.prepare("SELECT 1 FROM prompt_assets WHERE filename = ?1 LIMIT 1");
  if (!select) return;
  select->bind(1, name);
  if (select->step() != SQLITE_DONE || !stays_inside_folder(name)) return;
  ::unlink((assets / name).c_str());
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
      {"image/png", "png"},  {"image/jpeg", "jpg"}, {"image/jpg", "jpg"},
      {"image/gif", "gif"},  {"image/webp", "webp"}, {"image/svg+xml", "svg"},
  };
  for (const Extension& entry : kExtensions) {
    if (entry.media_type == media_type) return entry.extension;
  }
  return "bin";
}

Result<> write_asset(const Connection& db, const AppDataDirProvider& provider,
                     std::string_view prompt_id, std::string_view kind, std::string_view data_url) {
  const auto url = parse_data_url(data_url);
  if (!url) return fail("Invalid data URL");
  auto bytes = base64::decode(url->payload);
  if (!bytes) return std::move(bytes).take_error();
  auto name = choose_file_name(db, prompt_id, kind, extension_for(url->media_type));
  if (!name) return std::move(name).take_error();
  auto previous = stored_picture(db, prompt_id, kind);
  if (!previous) return std::move(previous).take_error();

  auto dir = resolve_app_data_dir(provider);
  if (!dir) return std::move(dir).take_error();
  const fs::path assets = dir->dir / kAssetsDirName;
  if (auto written = replace_file(assets, *name, *bytes); !written) return written;

  // Saving a picture again with its media type unchanged leaves the row as it is: rewriting an
  // identical row would only cost a commit.
  const auto& stored = *previous;
  if (stored && stored->filename == *name && stored->mime_type == url->media_type) return ok();

  auto insert = db.prepare(
      "INSERT OR REPLACE INTO prompt_assets (prompt_id, kind, filename, mime_type) VALUES (?1, ?2, ?3, ?4)");
  if (!insert) return std::move(insert).take_error();
  insert->bind(1, prompt_id).bind(2, kind).bind(3, *name).bind(4, url->media_type);
  if (insert->step() != SQLITE_DONE) return fail(db.message());

  // A picture saved under another extension than before leaves its old file unreferenced.
  if (stored && stored->filename != *name) delete_unreferenced_file(db, assets, stored->filename);
  return ok();
}

Result<> remove_asset(const Connection& db, const AppDataDirProvider& provider,
                      std::string_view prompt_id, std::string_view kind) {
  auto select = db.prepare("SELECT filename FROM prompt_assets WHERE prompt_id = ?1 AND kind = ?2");
  if (!select) return std::move(select).take_error();
  select->bind(1, prompt_id).bind(2, kind);
  std::vector<std::string> names;
  for (int rc; (rc = select->step()) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) return fail(db.message());
    names.emplace_back(select->column_text(0));
  }

  auto remove = db.prepare("DELETE FROM prompt_assets WHERE prompt_id = ?1 AND kind = ?2");
  if (!remove) return std::move(remove).take_error();
  for (const std::string& name : names) {
    auto dir = resolve_app_data_dir(provider);
    if (!dir) return std::move(dir).take_error();
    // A file still named by another picture's row stays (libraries written before file names
    // were kept distinct may share one), and a stored name never reaches outside the folder.
    auto shared = name_taken_by_other(db, name, prompt_id, kind);
    if (!shared) return std::move(shared).take_error();
    if (!*shared && stays_inside_folder(name)) ::unlink((dir->dir / kAssetsDirName / name).c_str());
  }
  remove->bind(1, prompt_id).bind(2, kind);
  if (remove->step() != SQLITE_DONE) return fail(db.message());
  return ok();
}

Result<> save_prompt_asset(const AppDataDirProvider& provider, std::string_view prompt_id,
                           std::string_view kind, std::string_view data_url) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  return write_asset(*db, provider, prompt_id, kind, data_url);
}

Result<> remove_prompt_asset(const AppDataDirProvider& provider, std::string_view prompt_id,
                             std::string_view kind) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  return remove_asset(*db, provider, prompt_id, kind);
}

}  // namespace lumicrate::storage
