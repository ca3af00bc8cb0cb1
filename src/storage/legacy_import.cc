#include "storage/legacy_import.h"

#include <string>

#include "storage/assets.h"
#include "storage/collections.h"
#include "storage/constants.h"
#include "storage/database.h"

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

Result<> import_into(const Connection& db, PictureFileChanges& files, const Json& data,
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
    for (const std::string_view kind : kAssetKinds) {
      const auto picture = prompt.find(kind);
      if (picture == prompt.end() || !picture->is_string()) continue;
      // A picture that cannot be stored is dropped: the import carries on without it. Unless
      // the database gave up the whole transaction with it (a full disk, an I/O error).
      auto written = write_asset(db, files, *id, kind, picture->get_ref<const std::string&>());
      if (!written && sqlite3_get_autocommit(db.get()) != 0) return written;
    }
  }

  static const Json kEmptyArray = Json::array();
  static const Json kEmptyObject = Json::object();
  for (const auto& [table, member] :
       {std::pair{kFoldersTable, "folders"}, std::pair{kTemplatesTable, "templates"},
        std::pair{kStylePresetsTable, "stylePresets"}}) {
    if (auto replaced = replace_all(db, table, member_or(data, member, kEmptyArray)); !replaced) {
      return replaced;
    }
  }

  auto preference = db.prepare("INSERT OR REPLACE INTO preferences (key, value) VALUES (?1, ?2)");
  if (!preference) return std::move(preference).take_error();
  const Json& preferences = member_or(data, "preferences", kEmptyObject);
  for (auto entry = preferences.begin(); entry != preferences.end(); ++entry) {  // name order
    preference->reset();
    preference->bind(1, entry.key()).bind(2, to_json_text(*entry));
    if (preference->step() != SQLITE_DONE) return fail(db.message());
  }

  auto history = HistoryRowWriter::create(db, clock);
  if (!history) return std::move(history).take_error();
  const Json& histories = member_or(data, "histories", kEmptyObject);
  for (auto list = histories.begin(); list != histories.end(); ++list) {
    for (const Json& entry : *list) {
      if (auto written = history->write(list.key(), entry); !written) return written;
    }
  }

  auto flag = db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, 'true')");
  if (!flag) return std::move(flag).take_error();
  flag->bind(1, kMetaIndexeddbMigrated);
  if (flag->step() != SQLITE_DONE) return fail(db.message());
  return ok();
}

}  // namespace

Result<> import_legacy_indexeddb(const AppDataDirProvider& provider, const Json& data,
                                 const MillisecondClock& clock) {
  return run_picture_change(provider, [&](const Connection& db, PictureFileChanges& files) {
    return import_into(db, files, data, clock);
  });
}

}  // namespace lumicrate::storage
