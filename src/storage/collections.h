#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "storage/app_paths.h"
#include "storage/database.h"
#include "storage/json_text.h"
#include "storage/picture_files.h"
#include "storage/result.h"

namespace lumicrate::storage {

// Replaces the whole prompts table with `prompts` in one transaction, in list order. Elements
// without a non-empty string id are skipped; picture members are never stored in the JSON.
Result<> save_prompts(const AppDataDirProvider& provider, const Json& prompts);

// save_prompts straight from the command's argument text (`{"prompts":[...]}`), without a JSON
// tree: the same rows and the same outcome. Gives nothing, before touching storage, for any text
// whose generic handling it cannot be sure to match (text simdjson refuses, which includes every
// text nlohmann refuses and every text nested too deeply; an argument object without exactly
// one `prompts` array); the caller then takes the generic path.
std::optional<Result<>> save_prompts_from_args_text(const AppDataDirProvider& provider,
                                                    std::string_view args_text);

// Empties `table` (folders, templates or style_presets) and inserts every storable record of
// `records` in order, as compact JSON. Begins and ends no transaction of its own.
Result<> replace_all(const Connection& db, std::string_view table, const Json& records);

// replace_all in one transaction, on its own connection.
Result<> save_records(const AppDataDirProvider& provider, std::string_view table,
                      const Json& records);

// Stores one preference as compact JSON text ("newest" keeps its quotes).
Result<> save_preference(const AppDataDirProvider& provider, std::string_view key,
                         const Json& value);

// Where prompts new to the list go.
enum class NewPromptsAt { start, end };

// Stores each record of `prompts` in one transaction, in place: a stored prompt keeps its place
// in the list, a new one joins the list at `at`, the new ones in the order given. Of two records
// of one id the last is stored, in its own place. A list with an element that has no non-empty
// string id is refused whole, with a message that names it; picture members are never stored in
// the JSON.
Result<> put_prompts(const AppDataDirProvider& provider, const Json& prompts, NewPromptsAt at);

// put_prompts straight from the command's argument text (`{"prompts":[...],"at":"start"}`), as
// save_prompts_from_args_text does for save_prompts: nothing, before touching storage, for any
// text it cannot be sure to handle as the generic path would.
std::optional<Result<>> put_prompts_from_args_text(const AppDataDirProvider& provider,
                                                   std::string_view args_text);

// put_prompts inside the caller's transaction.
Result<> put_prompt_records(const Connection& db, const Json& prompts, NewPromptsAt at);

// save_prompts inside the caller's transaction.
Result<> replace_prompt_records(const Connection& db, const Json& prompts);

// Deletes the prompts' rows, their histories and their four pictures inside the caller's
// transaction; the picture files go once it has committed.
Result<> delete_prompt_rows(const Connection& db, PictureFileChanges& files,
                            std::span<const std::string_view> prompt_ids);

// Deletes the prompts' rows, their histories and their four pictures in one transaction.
Result<> delete_prompts(const AppDataDirProvider& provider,
                        std::span<const std::string_view> prompt_ids);

// delete_prompts of one prompt.
Result<> delete_prompt(const AppDataDirProvider& provider, std::string_view prompt_id);

// Inserts one prompt row from a record with a storable id, without its picture members.
Result<> insert_prompt(Statement& insert, const Connection& db, const Json& record);

}  // namespace lumicrate::storage
