#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "storage/app_paths.h"
#include "storage/database.h"
#include "storage/json_text.h"
#include "storage/result.h"

namespace lumicrate::storage {

// Milliseconds since the Unix epoch; negative before it.
using MillisecondClock = std::function<int64_t()>;
int64_t system_milliseconds();

// Writes history rows: `saved_at` is the entry's `savedAt` when that is a string, else the time
// of the write in milliseconds (digits only, "0" before the epoch). Fallback time stamps are
// kept unique per prompt within one writer, so entries written in the same millisecond do not
// replace each other.
class HistoryRowWriter {
 public:
  static Result<HistoryRowWriter> create(const Connection& db, MillisecondClock clock);
  Result<> write(std::string_view prompt_id, const Json& entry);
  // The row an entry is written as: its `saved_at` and its JSON text.
  std::pair<std::string, std::string> row(std::string_view prompt_id, const Json& entry);
  Result<> write_row(std::string_view prompt_id, std::string_view saved_at, std::string_view json);

 private:
  HistoryRowWriter(const Connection& db, Statement insert, MillisecondClock clock)
      : db_(&db), insert_(std::move(insert)), clock_(std::move(clock)) {}
  std::string fallback_saved_at(std::string_view prompt_id);

  const Connection* db_;
  Statement insert_;
  MillisecondClock clock_;
  std::unordered_map<std::string, std::unordered_set<int64_t>> fallbacks_;
};

// At most this many earlier versions of a prompt are kept, newest first.
inline constexpr int kHistoryLimit = 10;

// Adds one earlier version of a prompt to its history and keeps the newest kHistoryLimit, in one
// transaction. A picture member given as the URL of one of the prompt's own stored pictures
// ("/pictures?id=…&kind=…") is stored as that picture's data URL: a history entry keeps whole
// versions, and the file a URL names is replaced by a later save. A picture whose file is gone is
// stored as null; an entry naming another prompt's picture is refused. The rows are those a whole
// replacement of the history with the pictures' data would leave.
Result<> add_prompt_history_entry(const AppDataDirProvider& provider, std::string_view prompt_id,
                                  const Json& entry,
                                  const MillisecondClock& clock = system_milliseconds);

// add_prompt_history_entry inside the caller's transaction, on its connection; `assets` is the
// library's assets folder.
Result<> add_history_entry(const Connection& db, const std::filesystem::path& assets,
                           HistoryRowWriter& writer, std::string_view prompt_id, const Json& entry);

// Lets a connection free the pages of history rows it deletes without zeroing them first.
Result<> free_history_pages_fast(const Connection& db);

// Replaces one prompt's stored history with `history` (newest first), in one transaction.
Result<> save_prompt_history(const AppDataDirProvider& provider, std::string_view prompt_id,
                             const Json& history,
                             const MillisecondClock& clock = system_milliseconds);

}  // namespace lumicrate::storage
