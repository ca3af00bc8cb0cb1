/*
 * Looks up one row of the meta table and turns it into a yes or no, passing a failed open, prepare
 * or step on as an error.
 */
#include "storage/migration_status.h"

#include "storage/constants.h"

namespace lumicrate::storage {

Result<bool> read_migration_flag(const Connection& db) {
  auto select = db.prepare("SELECT value FROM meta WHERE key = ?1");
  if (!select) return std::move(select).take_error();
  select->bind(1, kMetaIndexeddbMigrated);
  const int rc = select->step();
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) return fail(db.message());
  // The match is exact: "TRUE" or "1" counts as not imported.
  return select->column_text(0) == "true";
}

Result<bool> indexeddb_migrated(const AppDataDirProvider& provider) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  return read_migration_flag(*db);
}

}  // namespace lumicrate::storage
