#include "storage/collections.h"

#include <algorithm>
#include <string>

#include "storage/assets.h"

namespace lumicrate::storage {

namespace {

// A copy of the record without picture members, which can be megabytes each and live in the
// assets folder instead.
Json without_pictures(const Json& record) {
  Json copy = Json::object();
  for (auto member = record.begin(); member != record.end(); ++member) {
    if (std::find(std::begin(kAssetKinds), std::end(kAssetKinds), member.key()) ==
        std::end(kAssetKinds)) {
      copy[member.key()] = member.value();
    }
  }
  return copy;
}

// Runs one statement with the prompt id bound to ?1.
Result<> run_for_prompt(const Connection& db, const char* sql, std::string_view prompt_id) {
  auto statement = db.prepare(sql);
  if (!statement) return std::move(statement).take_error();
  statement->bind(1, prompt_id);
  if (statement->step() != SQLITE_DONE) return fail(db.message());
  return ok();
}

}  // namespace

Result<> insert_prompt(Statement& insert, const Connection& db, const Json& record) {
  insert.reset();
  insert.bind(1, *record_id(record)).bind(2, to_json_text(without_pictures(record)));
  if (const auto updated = record.find("updatedAt"); updated != record.end() && updated->is_string()) {
    insert.bind(3, updated->get_ref<const std::string&>());
  }
  if (insert.step() != SQLITE_DONE) return fail(db.message());
  return ok();
}

Result<> save_prompts(const AppDataDirProvider& provider, const Json& prompts) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto transaction = Transaction::begin(*db);
  if (!transaction) return std::move(transaction).take_error();
  if (auto cleared = db->execute_script("DELETE FROM prompts"); !cleared) return cleared;

  auto insert = db->prepare("INSERT OR REPLACE INTO prompts (id, json, updated_at) VALUES (?1, ?2, ?3)");
  if (!insert) return std::move(insert).take_error();
  for (const Json& element : prompts) {
    if (record_id(element) == nullptr) continue;
    if (auto inserted = insert_prompt(*insert, *db, element); !inserted) return inserted;
  }
  return transaction->commit();
}

Result<> replace_all(const Connection& db, std::string_view table, const Json& records) {
  const std::string name(table);
  if (auto cleared = db.execute_script(("DELETE FROM " + name).c_str()); !cleared) return cleared;
  auto insert = db.prepare("INSERT OR REPLACE INTO " + name + " (id, json) VALUES (?1, ?2)");
  if (!insert) return std::move(insert).take_error();
  for (const Json& element : records) {
    const std::string* id = record_id(element);
    if (id == nullptr) continue;
    insert->reset();
    insert->bind(1, *id).bind(2, to_json_text(element));
    if (insert->step() != SQLITE_DONE) return fail(db.message());
  }
  return ok();
}

Result<> save_records(const AppDataDirProvider& provider, std::string_view table,
                      const Json& records) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto transaction = Transaction::begin(*db);
  if (!transaction) return std::move(transaction).take_error();
  if (auto replaced = replace_all(*db, table, records); !replaced) return replaced;
  return transaction->commit();
}

Result<> save_preference(const AppDataDirProvider& provider, std::string_view key,
                         const Json& value) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto insert = db->prepare("INSERT OR REPLACE INTO preferences (key, value) VALUES (?1, ?2)");
  if (!insert) return std::move(insert).take_error();
  insert->bind(1, key).bind(2, to_json_text(value));
  if (insert->step() != SQLITE_DONE) return fail(db->message());
  return ok();
}

Result<> delete_prompt(const AppDataDirProvider& provider, std::string_view prompt_id) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  if (auto deleted = run_for_prompt(*db, "DELETE FROM prompts WHERE id = ?1", prompt_id); !deleted) {
    return deleted;
  }
  if (auto deleted = run_for_prompt(*db, "DELETE FROM prompt_history WHERE prompt_id = ?1", prompt_id);
      !deleted) {
    return deleted;
  }
  for (const std::string_view kind : kAssetKinds) {
    if (auto removed = remove_asset(*db, provider, prompt_id, kind); !removed) return removed;
  }
  return ok();
}

}  // namespace lumicrate::storage
