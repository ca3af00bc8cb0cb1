#pragma once

#include "storage/app_paths.h"
#include "storage/result.h"

namespace lumicrate::storage {

// Whether the legacy browser store has been imported. Only a failure to open the database is
// an error: a missing row or a failing query reads as "not imported".
Result<bool> indexeddb_migrated(const AppDataDirProvider& provider);

}  // namespace lumicrate::storage
