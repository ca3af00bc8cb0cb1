/*
 * Both reads take the kept connection from connection(), answer with an empty result while that is
 * null, and pass their outcome through kept_unless_failed, which decides whether the next call can
 * reuse the connection.
 */
#include "storage/library_reader.h"

#include "storage/constants.h"
#include "storage/load.h"

namespace lumicrate::storage {

Result<const Connection*> LibraryReader::connection() {
  if (db_) return &*db_;
  auto dir = provider_();
  if (!dir) return std::move(dir).take_error();
  std::error_code error;
  const std::filesystem::path file = *dir / kDatabaseFileName;
  // Without a database file the result is a null pointer, not an error, and db_ stays empty, so
  // the next call looks again.
  if (!std::filesystem::is_regular_file(file, error))
    return static_cast<const Connection*>(nullptr);
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection connection(raw);  // owns the handle even when the open failed
  if (rc != SQLITE_OK) return fail(connection.message());
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // Reached only after a successful open: a failed one never becomes the kept connection.
  db_.emplace(std::move(connection));
  assets_ = *dir / kPicturesDirName;
  return &*db_;
}

template <class T>
Result<T> LibraryReader::kept_unless_failed(Result<T> read) {
  // The pointer connection() gave out dangles from here on, so callers must not use it after this.
  if (!read) db_.reset();
  return read;
}

Result<std::optional<PictureFile>> LibraryReader::picture(std::string_view prompt_id,
                                                          std::string_view kind) {
  auto db = connection();
  if (!db) return std::move(db).take_error();
  if (*db == nullptr) return std::optional<PictureFile>();
  return kept_unless_failed(find_picture_file(**db, assets_, prompt_id, kind));
}

Result<JsonOutput> LibraryReader::history(std::string_view prompt_id) {
  auto db = connection();
  if (!db) return std::move(db).take_error();
  if (*db == nullptr) return JsonOutput("[]");
  return kept_unless_failed(load_prompt_history(**db, prompt_id));
}

}  // namespace lumicrate::storage
