#include "storage/migration_status.h"

#include "storage/constants.h"
#include "storage/database.h"

namespace lumicrate::storage {

Result<bool> indexeddb_migrated(const AppDataDirProvider& provider) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto select = db->prepare("SELECT value FROM meta WHERE key = ?1");
  if (!select) return false;
  select->bind(1, kMetaIndexeddbMigrated);
  return select->step() == SQLITE_ROW && select->column_text(0) == "true";
}

}  // namespace lumicrate::storage
