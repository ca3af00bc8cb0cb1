#pragma once

#include "storage/app_paths.h"
#include "storage/database.h"
#include "storage/result.h"

namespace lumicrate::storage {

// Whether the legacy browser store has been imported: the meta row reads "true". A missing row
// or another value is "not imported"; a query that fails (a lock, a damaged page) is an error,
// never "not imported", because the answer decides whether the import replaces the library.
Result<bool> read_migration_flag(const Connection& db);

// read_migration_flag on its own connection.
Result<bool> indexeddb_migrated(const AppDataDirProvider& provider);

}  // namespace lumicrate::storage
