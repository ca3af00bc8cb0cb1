#pragma once

#include <string_view>

#include "storage/app_paths.h"
#include "storage/database.h"
#include "storage/json_text.h"
#include "storage/result.h"

namespace lumicrate::storage {

// Replaces the whole prompts table with `prompts` in one transaction, in list order. Elements
// without a non-empty string id are skipped; picture members are never stored in the JSON.
Result<> save_prompts(const AppDataDirProvider& provider, const Json& prompts);

// Empties `table` (folders, templates or style_presets) and inserts every storable record of
// `records` in order, as compact JSON. Begins and ends no transaction of its own.
Result<> replace_all(const Connection& db, std::string_view table, const Json& records);

// replace_all in one transaction, on its own connection.
Result<> save_records(const AppDataDirProvider& provider, std::string_view table,
                      const Json& records);

// Stores one preference as compact JSON text ("newest" keeps its quotes).
Result<> save_preference(const AppDataDirProvider& provider, std::string_view key,
                         const Json& value);

// Deletes a prompt's row, its history and its four pictures, each step committing on its own.
Result<> delete_prompt(const AppDataDirProvider& provider, std::string_view prompt_id);

// Inserts one prompt row from a record with a storable id, without its picture members.
Result<> insert_prompt(Statement& insert, const Connection& db, const Json& record);

}  // namespace lumicrate::storage
