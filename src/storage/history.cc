#include "storage/history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "storage/constants.h"
#include "storage/data_dir.h"
#include "storage/picture_lookup.h"
#include "storage/pictures.h"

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

std::pair<std::string, std::string> HistoryRowWriter::row(std::string_view prompt_id,
                                                          const Json& entry) {
  std::string saved_at;
  const auto member = entry.find("savedAt");  // end() for an entry that is no object
  if (member != entry.end() && member->is_string()) {
    saved_at = member->get<std::string>();
  } else {
    saved_at = fallback_saved_at(prompt_id);
  }
  return {std::move(saved_at), to_json_text(entry)};
}

Result<> HistoryRowWriter::write_row(std::string_view prompt_id, std::string_view saved_at,
                                     std::string_view json) {
  insert_.reset();
  insert_.bind(1, prompt_id).bind(2, saved_at).bind(3, json);
  if (insert_.step() != SQLITE_DONE) return fail(db_->message());
  return ok();
}

Result<> HistoryRowWriter::write(std::string_view prompt_id, const Json& entry) {
  const auto [saved_at, json] = row(prompt_id, entry);
  return write_row(prompt_id, saved_at, json);
}

namespace {

// The entry's pictures given by their URLs, read from their files as data URLs, each standing in
// the entry as a placeholder until its text is written: the JSON writer would otherwise look at
// every character of megabytes of base64 to see that it needs no escaping.
struct ResolvedPicture {
  std::string placeholder;
  std::string media_type;
  std::string data_url;
};
struct ResolvedPictures {
  Json entry;
  std::vector<ResolvedPicture> pictures;
};

// A text no record's own text can hold by chance: 128 random bits.
std::string random_token() {
  std::random_device random;
  char text[33];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
  return text;
}

// Only the prompt's own stored pictures are put in: an entry naming another prompt's picture
// would copy that prompt's bytes into this history. A picture whose file is gone (a disk error,
// a restore by hand) costs the entry that picture, not the edit: the member becomes null.
Result<ResolvedPictures> with_picture_data(const Connection& db,
                                           const std::filesystem::path& assets,
                                           std::string_view prompt_id, const Json& entry) {
  ResolvedPictures resolved{entry, {}};
  const std::string token = random_token();
  for (const std::string_view member : kPictureKinds) {
    const auto value = resolved.entry.find(member);
    if (value == resolved.entry.end() || !value->is_string()) continue;
    const auto key = parse_picture_url(value->get_ref<const std::string&>());
    if (!key) continue;
    if (key->prompt_id != prompt_id) {
      return fail("a history entry may hold only its own prompt's pictures");
    }
    auto picture = find_picture_file(db, assets, key->prompt_id, key->kind);
    if (!picture) return std::move(picture).take_error();
    if (!*picture) {
      *value = nullptr;
      continue;
    }
    auto data = picture_data_url(**picture);
    if (!data) {
      *value = nullptr;
      continue;
    }
    std::string placeholder = token + ":" + std::string(member);
    *value = placeholder;
    resolved.pictures.push_back({std::move(placeholder), (*picture)->mime_type, std::move(*data)});
  }
  return resolved;
}

// The entry's text with each placeholder replaced by its data URL, as the JSON writer writes it.
std::string with_data_urls(std::string_view json, const ResolvedPictures& resolved) {
  size_t size = json.size();
  for (const ResolvedPicture& picture : resolved.pictures) size += picture.data_url.size();
  // Where each placeholder stands, in the text's order (members are written by name).
  std::vector<std::tuple<size_t, size_t, const ResolvedPicture*>> spots;
  for (const ResolvedPicture& picture : resolved.pictures) {
    const std::string quoted = "\"" + picture.placeholder + "\"";
    if (const size_t found = json.find(quoted); found != std::string_view::npos) {
      spots.emplace_back(found, quoted.size(), &picture);
    }
  }
  std::sort(spots.begin(), spots.end());
  std::string out;
  out.reserve(size);
  size_t at = 0;
  for (const auto& [found, length, picture] : spots) {
    out.append(json, at, found - at);
    // The stored media type is escaped whole, whatever it holds (a row an earlier version wrote
    // may hold a comma or a quote); the base64 after it needs no escaping.
    const size_t head = std::string_view("data:").size() + picture->media_type.size() +
                        std::string_view(";base64,").size();
    out.append("\"data:");
    append_escaped(out, picture->media_type);
    out.append(";base64,");
    out.append(picture->data_url, head);
    out.push_back('"');
    at = found + length;
  }
  out.append(json, at);
  return out;
}

}  // namespace

Result<> add_history_entry(const Connection& db, const std::filesystem::path& assets,
                           HistoryRowWriter& writer, std::string_view prompt_id,
                           const Json& entry) {
  auto resolved = with_picture_data(db, assets, prompt_id, entry);
  if (!resolved) return std::move(resolved).take_error();
  const auto [saved_at, json] = writer.row(prompt_id, resolved->entry);
  if (auto written = writer.write_row(prompt_id, saved_at, with_data_urls(json, *resolved));
      !written) {
    return written;
  }
  auto trim = db.prepare(
      "DELETE FROM prompt_history WHERE prompt_id = ?1 AND saved_at NOT IN "
      "(SELECT saved_at FROM prompt_history WHERE prompt_id = ?1 ORDER BY saved_at DESC LIMIT " +
      std::to_string(kHistoryLimit) + ")");
  if (!trim) return std::move(trim).take_error();
  trim->bind(1, prompt_id);
  if (trim->step() != SQLITE_DONE) return fail(db.message());
  return ok();
}

Result<> free_history_pages_fast(const Connection& db) {
  // The version the history lets go of is an old copy of a prompt that is still there, not
  // something the user deleted: its pages are freed without being overwritten with zeros first,
  // which wrote (and journalled) a megabyte more for every picture it held.
  return db.execute_script("PRAGMA secure_delete = FAST");
}

Result<> add_prompt_history_entry(const AppDataDirProvider& provider, std::string_view prompt_id,
                                  const Json& entry, const MillisecondClock& clock) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto dir = resolve_app_data_dir(provider);
  if (!dir) return std::move(dir).take_error();
  if (auto fast = free_history_pages_fast(*db); !fast) return fast;
  auto transaction = Transaction::begin(*db);
  if (!transaction) return std::move(transaction).take_error();
  auto writer = HistoryRowWriter::create(*db, clock);
  if (!writer) return std::move(writer).take_error();
  if (auto added = add_history_entry(*db, dir->dir / kPicturesDirName, *writer, prompt_id, entry);
      !added) {
    return added;
  }
  return transaction->commit();
}

Result<> save_prompt_history(const AppDataDirProvider& provider, std::string_view prompt_id,
                             const Json& history, const MillisecondClock& clock) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto transaction = Transaction::begin(*db);
  if (!transaction) return std::move(transaction).take_error();
  auto writer = HistoryRowWriter::create(*db, clock);
  if (!writer) return std::move(writer).take_error();

  // The rows the history is replaced by: a later entry with the same saved_at replaces an
  // earlier one, as the inserts of a whole replacement would.
  std::map<std::string, std::string, std::less<>> wanted;
  for (const Json& entry : history) {
    auto [saved_at, json] = writer->row(prompt_id, entry);
    wanted.insert_or_assign(std::move(saved_at), std::move(json));
  }

  // Only what differs from the stored rows is written. An edit adds one entry to a history of
  // up to ten, each holding its pictures, and rewriting megabytes that did not change was most
  // of the command. The rows afterwards are exactly those of a whole replacement.
  auto stored = db->prepare("SELECT saved_at, json FROM prompt_history WHERE prompt_id = ?1");
  if (!stored) return std::move(stored).take_error();
  stored->bind(1, prompt_id);
  std::vector<std::string> dropped;
  for (;;) {
    const int rc = stored->step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(db->message());
    const std::string_view saved_at = stored->column_text(0);
    const auto kept = wanted.find(saved_at);
    if (kept == wanted.end()) {
      dropped.emplace_back(saved_at);
    } else if (kept->second == stored->column_text(1)) {
      wanted.erase(kept);  // stored as it is
    }
  }
  auto drop = db->prepare("DELETE FROM prompt_history WHERE prompt_id = ?1 AND saved_at = ?2");
  if (!drop) return std::move(drop).take_error();
  for (const std::string& saved_at : dropped) {
    drop->reset();
    drop->bind(1, prompt_id).bind(2, saved_at);
    if (drop->step() != SQLITE_DONE) return fail(db->message());
  }
  for (const auto& [saved_at, json] : wanted) {
    if (auto written = writer->write_row(prompt_id, saved_at, json); !written) return written;
  }
  return transaction->commit();
}

}  // namespace lumicrate::storage
