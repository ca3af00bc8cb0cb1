#include "storage/collections.h"

#include <algorithm>
#include <optional>
#include <string>

#include "storage/assets.h"
#include "storage/constants.h"
#include "storage/record_text.h"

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

// One row of the prompts table.
struct PromptRow {
  std::string_view id;
  std::string_view json;
  std::optional<std::string_view> updated_at;  // NULL when absent
};

Result<> insert_prompt_row(Statement& insert, const Connection& db, const PromptRow& row) {
  insert.reset();
  insert.bind(1, row.id).bind(2, row.json);
  if (row.updated_at) insert.bind(3, *row.updated_at);
  if (insert.step() != SQLITE_DONE) return fail(db.message());
  return ok();
}

// Replaces the prompts table in one transaction; `insert_rows` runs the prepared INSERT for
// each row. Both ways of reading the list share this, so they open, lock, fail and commit alike.
template <class InsertRows>
Result<> replace_prompts(const AppDataDirProvider& provider, InsertRows insert_rows) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto transaction = Transaction::begin(*db);
  if (!transaction) return std::move(transaction).take_error();
  if (auto cleared = db->execute_script("DELETE FROM prompts"); !cleared) return cleared;

  auto insert =
      db->prepare("INSERT OR REPLACE INTO prompts (id, json, updated_at) VALUES (?1, ?2, ?3)");
  if (!insert) return std::move(insert).take_error();
  if (Result<> inserted = insert_rows(*insert, *db); !inserted) return inserted;
  return transaction->commit();
}

}  // namespace

Result<> insert_prompt(Statement& insert, const Connection& db, const Json& record) {
  const std::string text = to_json_text(without_pictures(record));
  std::optional<std::string_view> updated_at;
  if (const auto updated = record.find("updatedAt");
      updated != record.end() && updated->is_string()) {
    updated_at = updated->get_ref<const std::string&>();
  }
  return insert_prompt_row(insert, db, {*record_id(record), text, updated_at});
}

Result<> save_prompts(const AppDataDirProvider& provider, const Json& prompts) {
  return replace_prompts(provider, [&](Statement& insert, const Connection& db) {
    for (const Json& element : prompts) {
      if (record_id(element) == nullptr) continue;
      if (auto inserted = insert_prompt(insert, db, element); !inserted) return inserted;
    }
    return ok();
  });
}

std::optional<Result<>> save_prompts_from_args_text(const AppDataDirProvider& provider,
                                                    std::string_view args_text) {
  // simdjson's own depth limit refuses exactly the texts nested deeper than the generic
  // path's limit, so no separate depth scan runs here.
  simdjson::dom::parser parser;
  if (parser.allocate(args_text.size(), kMaxJsonDepth) != simdjson::SUCCESS) return std::nullopt;
  simdjson::dom::element root;
  if (parser.parse(args_text.data(), args_text.size()).get(root) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  simdjson::dom::object args;
  if (root.get_object().get(args) != simdjson::SUCCESS) return std::nullopt;
  std::optional<simdjson::dom::element> prompts_member;
  for (const auto member : args) {
    if (member.key != "prompts") continue;
    if (prompts_member) return std::nullopt;  // named twice: rare, left to the generic path
    prompts_member = member.value;
  }
  simdjson::dom::array prompts;
  if (!prompts_member || prompts_member->get_array().get(prompts) != simdjson::SUCCESS) {
    return std::nullopt;
  }

  RecordTextWriter writer;
  std::string text;
  return replace_prompts(provider, [&](Statement& insert, const Connection& db) {
    for (const simdjson::dom::element element : prompts) {
      simdjson::dom::object record;
      if (element.get_object().get(record) != simdjson::SUCCESS) continue;
      // As in the tree, the last `id` and the last `updatedAt` count.
      std::optional<simdjson::dom::element> id_member;
      std::optional<simdjson::dom::element> updated_member;
      for (const auto member : record) {
        if (member.key == "id") id_member = member.value;
        if (member.key == "updatedAt") updated_member = member.value;
      }
      std::string_view id;
      if (!id_member || id_member->get_string().get(id) != simdjson::SUCCESS || id.empty())
        continue;
      std::optional<std::string_view> updated_at;
      if (std::string_view updated;
          updated_member && updated_member->get_string().get(updated) == simdjson::SUCCESS) {
        updated_at = updated;
      }
      text.clear();
      writer.append(text, element, kAssetKinds);
      if (auto inserted = insert_prompt_row(insert, db, {id, text, updated_at}); !inserted) {
        return inserted;
      }
    }
    return ok();
  });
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

Result<> put_prompts(const AppDataDirProvider& provider, const Json& prompts, NewPromptsAt at) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto transaction = Transaction::begin(*db);
  if (!transaction) return std::move(transaction).take_error();
  auto update = db->prepare("UPDATE prompts SET json = ?2, updated_at = ?3 WHERE id = ?1");
  if (!update) return std::move(update).take_error();
  // The list is read in rowid order: a prompt new at the start takes a rowid below every other.
  auto insert =
      db->prepare(at == NewPromptsAt::start
                      ? "INSERT INTO prompts (rowid, id, json, updated_at) "
                        "VALUES ((SELECT IFNULL(MIN(rowid), 1) - 1 FROM prompts), ?1, ?2, ?3)"
                      : "INSERT INTO prompts (id, json, updated_at) VALUES (?1, ?2, ?3)");
  if (!insert) return std::move(insert).take_error();

  const auto put = [&](const Json& record) -> Result<> {
    if (record_id(record) == nullptr) return ok();
    if (auto updated = insert_prompt(*update, *db, record); !updated) return updated;
    if (db->changes() > 0) return ok();
    return insert_prompt(*insert, *db, record);
  };
  // New prompts at the start go in from the last, each before the one put in before it.
  if (at == NewPromptsAt::start) {
    for (auto element = prompts.rbegin(); element != prompts.rend(); ++element) {
      if (auto stored = put(*element); !stored) return stored;
    }
  } else {
    for (const Json& element : prompts) {
      if (auto stored = put(element); !stored) return stored;
    }
  }
  return transaction->commit();
}

Result<> delete_prompts(const AppDataDirProvider& provider,
                        std::span<const std::string_view> prompt_ids) {
  return run_picture_change(
      provider, [&](const Connection& db, PictureFileChanges& files) -> Result<> {
        for (const std::string_view prompt_id : prompt_ids) {
          for (const char* sql : {"DELETE FROM prompts WHERE id = ?1",
                                  "DELETE FROM prompt_history WHERE prompt_id = ?1"}) {
            if (auto deleted = run_for_prompt(db, sql, prompt_id); !deleted) return deleted;
          }
          for (const std::string_view kind : kAssetKinds) {
            if (auto removed = remove_asset(db, files, prompt_id, kind); !removed) return removed;
          }
        }
        return ok();
      });
}

Result<> delete_prompt(const AppDataDirProvider& provider, std::string_view prompt_id) {
  return delete_prompts(provider, std::span(&prompt_id, 1));
}

}  // namespace lumicrate::storage
