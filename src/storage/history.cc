#include "storage/history.h"

#include <chrono>

namespace lumicrate::storage {

int64_t system_milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Result<HistoryRowWriter> HistoryRowWriter::create(const Connection& db, MillisecondClock clock) {
  auto insert = db.prepare(
      "INSERT OR REPLACE INTO prompt_history (prompt_id, saved_at, json) VALUES (?1, ?2, ?3)");
  if (!insert) return std::move(insert).take_error();
  return HistoryRowWriter(db, std::move(*insert), std::move(clock));
}

std::string HistoryRowWriter::fallback_saved_at(std::string_view prompt_id) {
  const int64_t now = clock_();
  int64_t stamp = now < 0 ? 0 : now;
  auto& used = fallbacks_[std::string(prompt_id)];
  while (!used.insert(stamp).second) ++stamp;
  return std::to_string(stamp);
}

Result<> HistoryRowWriter::write(std::string_view prompt_id, const Json& entry) {
  std::string saved_at;
  const auto member = entry.find("savedAt");  // end() for an entry that is no object
  if (member != entry.end() && member->is_string()) {
    saved_at = member->get<std::string>();
  } else {
    saved_at = fallback_saved_at(prompt_id);
  }
  insert_.reset();
  insert_.bind(1, prompt_id).bind(2, saved_at).bind(3, to_json_text(entry));
  if (insert_.step() != SQLITE_DONE) return fail(db_->message());
  return ok();
}

Result<> save_prompt_history(const AppDataDirProvider& provider, std::string_view prompt_id,
                             const Json& history, const MillisecondClock& clock) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto transaction = Transaction::begin(*db);
  if (!transaction) return std::move(transaction).take_error();
  auto clear = db->prepare("DELETE FROM prompt_history WHERE prompt_id = ?1");
  if (!clear) return std::move(clear).take_error();
  clear->bind(1, prompt_id);
  if (clear->step() != SQLITE_DONE) return fail(db->message());

  auto writer = HistoryRowWriter::create(*db, clock);
  if (!writer) return std::move(writer).take_error();
  for (const Json& entry : history) {
    if (auto written = writer->write(prompt_id, entry); !written) return written;
  }
  return transaction->commit();
}

}  // namespace lumicrate::storage
