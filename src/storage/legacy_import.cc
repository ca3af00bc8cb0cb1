#include "storage/legacy_import.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "storage/collections.h"
#include "storage/constants.h"
#include "storage/database.h"
#include "storage/pictures.h"

namespace lumicrate::storage {

namespace {

std::string type_mismatch(std::string_view member, const char* expected, const Json& value) {
  return "field `" + std::string(member) + "`: type must be " + expected + ", but is " +
         value.type_name();
}

const Json& member_or(const Json& data, const char* name, const Json& fallback) {
  const auto member = data.find(name);
  return member != data.end() ? *member : fallback;
}

}  // namespace

Result<> check_legacy_import(const Json& data) {
  if (!data.is_object())
    return fail(std::string("type must be object, but is ") + data.type_name());
  const auto prompts = data.find("prompts");
  if (prompts == data.end()) return fail("missing field `prompts`");
  if (!prompts->is_array()) return fail(type_mismatch("prompts", "array", *prompts));
  for (const char* name : {"folders", "templates", "stylePresets"}) {
    if (const auto list = data.find(name); list != data.end() && !list->is_array()) {
      return fail(type_mismatch(name, "array", *list));
    }
  }
  if (const auto preferences = data.find("preferences");
      preferences != data.end() && !preferences->is_object()) {
    return fail(type_mismatch("preferences", "object", *preferences));
  }
  if (const auto histories = data.find("histories"); histories != data.end()) {
    if (!histories->is_object()) return fail(type_mismatch("histories", "object", *histories));
    for (auto entry = histories->begin(); entry != histories->end(); ++entry) {
      if (!entry->is_array()) {
        return fail(type_mismatch("histories` member `" + entry.key(), "array", *entry));
      }
    }
  }
  return ok();
}

namespace {

// Whether the browser store's content holds anything to take over. Its reader always sends the
// sort order ("newest" when none is stored), so preferences alone never count: an empty browser
// store must not touch the library.
bool holds_records(const Json& data) {
  for (const char* name : {"prompts", "folders", "templates", "stylePresets"}) {
    if (const auto list = data.find(name); list != data.end() && !list->empty()) return true;
  }
  if (const auto histories = data.find("histories"); histories != data.end()) {
    for (const Json& entries : *histories) {
      if (!entries.empty()) return true;
    }
  }
  return false;
}

// Whether the library holds any record. A library written before the window's first start
// (by lumicrate-cmd, or by a database whose flag went missing) is then added to, never replaced.
Result<bool> library_holds_records(const Connection& db) {
  auto select = db.prepare(
      "SELECT EXISTS (SELECT 1 FROM prompts) OR EXISTS (SELECT 1 FROM folders) OR "
      "EXISTS (SELECT 1 FROM templates) OR EXISTS (SELECT 1 FROM style_presets)");
  if (!select) return std::move(select).take_error();
  if (select->step() != SQLITE_ROW) return fail(db.message());
  return select->column_text(0) == "1";
}

// The ids of the records stored in `table`.
Result<std::unordered_set<std::string>> stored_ids(const Connection& db, std::string_view table) {
  auto select = db.prepare("SELECT id FROM " + std::string(table));
  if (!select) return std::move(select).take_error();
  std::unordered_set<std::string> ids;
  for (int rc; (rc = select->step()) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) return fail(db.message());
    ids.emplace(select->column_text(0));
  }
  return ids;
}

// Stores the pictures an imported prompt carries as data URLs.
Result<> write_pictures(const Connection& db, PictureFileChanges& files, const std::string& id,
                        const Json& prompt) {
  for (const std::string_view kind : kPictureKinds) {
    const auto picture = prompt.find(kind);
    if (picture == prompt.end() || !picture->is_string()) continue;
    // A picture that cannot be stored is dropped: the import carries on without it. Unless
    // the database gave up the whole transaction with it (a full disk, an I/O error).
    auto written =
        write_picture_data_url(db, files, id, kind, picture->get_ref<const std::string&>());
    if (!written && sqlite3_get_autocommit(db.get()) != 0) return written;
  }
  return ok();
}

Result<> set_imported_flag(const Connection& db) {
  auto flag = db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, 'true')");
  if (!flag) return std::move(flag).take_error();
  flag->bind(1, kMetaIndexeddbMigrated);
  if (flag->step() != SQLITE_DONE) return fail(db.message());
  return ok();
}

const Json kEmptyArray = Json::array();
const Json kEmptyObject = Json::object();

constexpr std::pair<std::string_view, const char*> kRecordLists[] = {
    {kFoldersTable, "folders"},
    {kTemplatesTable, "templates"},
    {kStylePresetsTable, "stylePresets"}};

// Writes the browser store's preferences, in name order; `on_conflict` ("REPLACE" or "IGNORE")
// says whether one replaces a value the library already has.
Result<> write_preferences(const Connection& db, const Json& data, std::string_view on_conflict) {
  auto preference = db.prepare("INSERT OR " + std::string(on_conflict) +
                               " INTO preferences (key, value) VALUES (?1, ?2)");
  if (!preference) return std::move(preference).take_error();
  const Json& preferences = member_or(data, "preferences", kEmptyObject);
  for (auto entry = preferences.begin(); entry != preferences.end(); ++entry) {
    preference->reset();
    preference->bind(1, entry.key()).bind(2, to_json_text(*entry));
    if (preference->step() != SQLITE_DONE) return fail(db.message());
  }
  return ok();
}

// Writes the browser store's histories of the prompts `taken` accepts by id.
template <class Taken>
Result<> write_histories(const Connection& db, const Json& data, const MillisecondClock& clock,
                         Taken taken) {
  auto history = HistoryRowWriter::create(db, clock);
  if (!history) return std::move(history).take_error();
  const Json& histories = member_or(data, "histories", kEmptyObject);
  for (auto list = histories.begin(); list != histories.end(); ++list) {
    if (!taken(list.key())) continue;
    for (const Json& entry : *list) {
      if (auto written = history->write(list.key(), entry); !written) return written;
    }
  }
  return ok();
}

// A library without records becomes the browser store's content: its preferences, and the
// pictures and histories of no prompt, are replaced too.
Result<> replace_library(const Connection& db, PictureFileChanges& files, const Json& data,
                         const MillisecondClock& clock) {
  // The pictures stored now are replaced: their files go once the import has committed, unless
  // an imported picture has the same file name.
  auto stored = db.prepare("SELECT filename FROM prompt_assets");
  if (!stored) return std::move(stored).take_error();
  for (int rc; (rc = stored->step()) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) return fail(db.message());
    files.remove_once_committed(std::string(stored->column_text(0)));
  }
  for (const char* sql : {"DELETE FROM prompts", "DELETE FROM prompt_assets",
                          "DELETE FROM prompt_history", "DELETE FROM preferences"}) {
    if (auto cleared = db.execute_script(sql); !cleared) return cleared;
  }

  auto insert =
      db.prepare("INSERT OR REPLACE INTO prompts (id, json, updated_at) VALUES (?1, ?2, ?3)");
  if (!insert) return std::move(insert).take_error();
  for (const Json& prompt : data.at("prompts")) {
    const std::string* id = record_id(prompt);
    if (id == nullptr) continue;
    if (auto inserted = insert_prompt(*insert, db, prompt); !inserted) return inserted;
    if (auto pictures = write_pictures(db, files, *id, prompt); !pictures) return pictures;
  }

  for (const auto& [table, member] : kRecordLists) {
    if (auto replaced = replace_all(db, table, member_or(data, member, kEmptyArray)); !replaced) {
      return replaced;
    }
  }

  if (auto written = write_preferences(db, data, "REPLACE"); !written) return written;
  return write_histories(db, data, clock, [](const std::string&) { return true; });
}

// Removes what a prompt of this id left behind without its row (pictures, history): a prompt the
// import adds comes with exactly the pictures and history the browser store gives it.
Result<> clear_leftovers_of(const Connection& db, PictureFileChanges& files,
                            const std::string& id) {
  auto kinds = db.prepare("SELECT kind FROM prompt_assets WHERE prompt_id = ?1");
  if (!kinds) return std::move(kinds).take_error();
  kinds->bind(1, id);
  std::vector<std::string> left;
  for (int rc; (rc = kinds->step()) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) return fail(db.message());
    left.emplace_back(kinds->column_text(0));
  }
  for (const std::string& kind : left) {
    if (auto removed = remove_picture(db, files, id, kind); !removed) return removed;
  }
  auto history = db.prepare("DELETE FROM prompt_history WHERE prompt_id = ?1");
  if (!history) return std::move(history).take_error();
  history->bind(1, id);
  if (history->step() != SQLITE_DONE) return fail(db.message());
  return ok();
}

// Appends to `table` the records of `records` whose ids it does not hold, in order; an id
// repeated in `records` is taken once, the first time.
Result<> append_new_records(const Connection& db, std::string_view table, const Json& records) {
  auto known = stored_ids(db, table);
  if (!known) return std::move(known).take_error();
  auto insert = db.prepare("INSERT INTO " + std::string(table) + " (id, json) VALUES (?1, ?2)");
  if (!insert) return std::move(insert).take_error();
  for (const Json& element : records) {
    const std::string* id = record_id(element);
    if (id == nullptr || !known->insert(*id).second) continue;
    insert->reset();
    insert->bind(1, *id).bind(2, to_json_text(element));
    if (insert->step() != SQLITE_DONE) return fail(db.message());
  }
  return ok();
}

// A library that holds records keeps every one of them as it is: the browser store adds only
// records of ids the library does not hold, the histories of the prompts it adds, and the
// preferences the library has no value for.
Result<> merge_into_library(const Connection& db, PictureFileChanges& files, const Json& data,
                            const MillisecondClock& clock) {
  auto known = stored_ids(db, kPromptsTable);
  if (!known) return std::move(known).take_error();
  auto insert =
      db.prepare("INSERT OR REPLACE INTO prompts (id, json, updated_at) VALUES (?1, ?2, ?3)");
  if (!insert) return std::move(insert).take_error();
  std::unordered_set<std::string> added;
  for (const Json& prompt : data.at("prompts")) {
    const std::string* id = record_id(prompt);
    if (id == nullptr || !known->insert(*id).second) continue;
    added.insert(*id);
    if (auto cleared = clear_leftovers_of(db, files, *id); !cleared) return cleared;
    if (auto inserted = insert_prompt(*insert, db, prompt); !inserted) return inserted;
    if (auto pictures = write_pictures(db, files, *id, prompt); !pictures) return pictures;
  }

  for (const auto& [table, member] : kRecordLists) {
    if (auto appended = append_new_records(db, table, member_or(data, member, kEmptyArray));
        !appended) {
      return appended;
    }
  }

  if (auto written = write_preferences(db, data, "IGNORE"); !written) return written;
  return write_histories(db, data, clock,
                         [&](const std::string& id) { return added.contains(id); });
}

Result<> import_into(const Connection& db, PictureFileChanges& files, const Json& data,
                     const MillisecondClock& clock) {
  if (holds_records(data)) {
    auto holds = library_holds_records(db);
    if (!holds) return std::move(holds).take_error();
    auto taken = *holds ? merge_into_library(db, files, data, clock)
                        : replace_library(db, files, data, clock);
    if (!taken) return taken;
  }
  // Last: a failure before leaves the flag unset, and the next start takes over again.
  return set_imported_flag(db);
}

}  // namespace

Result<> import_legacy_indexeddb(const AppDataDirProvider& provider, const Json& data,
                                 const MillisecondClock& clock) {
  return run_picture_change(provider, [&](const Connection& db, PictureFileChanges& files) {
    return import_into(db, files, data, clock);
  });
}

}  // namespace lumicrate::storage
