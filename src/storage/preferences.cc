/*
 * Looks up one key in the preferences table of the database under the provider's directory, over a
 * connection that lives for this call alone. A missing file and a missing row both give an empty
 * optional; a failed directory lookup, open, prepare or step gives an error.
 */
#include "storage/preferences.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "storage/constants.h"
#include "storage/database.h"

namespace lumicrate::storage {

Result<std::optional<std::string>> read_preference(const AppDataDirProvider& provider,
                                                   std::string_view key) {
  auto dir = provider();
  if (!dir) return std::move(dir).take_error();
  // The error_code overload keeps the file check from throwing; a path that cannot be examined
  // counts as no library.
  const std::filesystem::path file = *dir / kDatabaseFileName;
  std::error_code missing;
  if (!std::filesystem::is_regular_file(file, missing)) return std::optional<std::string>();

  // Read-only, without the schema script: the first command of the page creates and migrates.
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE, a file that vanishes after the check above makes the open fail
  // instead of leaving an empty database behind.
  const int opened =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  const Connection db(raw);  // owns the handle even when the open failed
  if (opened != SQLITE_OK) return fail(db.message());
  auto select = db.prepare("SELECT value FROM preferences WHERE key = ?1");
  if (!select) return std::move(select).take_error();
  select->bind(1, key);
  switch (select->step()) {
    case SQLITE_ROW:
      return std::optional<std::string>(std::string(select->column_text(0)));
    case SQLITE_DONE:
      return std::optional<std::string>();
    default:
      return fail(db.message());
  }
}

}  // namespace lumicrate::storage
