#include "storage/collections.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/constants.h"
#include "storage/pictures.h"
#include "storage/record_text.h"

namespace lumicrate::storage {

namespace {

// A copy of the record without picture members, which can be megabytes each and live in the
// assets folder instead.
Json without_pictures(const Json& record) {
  Json copy = Json::object();
  for (auto member = record.begin(); member != record.end(); ++member) {
    if (std::find(std::begin(kPictureKinds), std::end(kPictureKinds), member.key()) ==
        std::end(kPictureKinds)) {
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

// How the prompts table takes a list: emptied first and filled in list order, or each record put
// in place (`put_prompts`).
enum class PromptWrite { replace, put_at_start, put_at_end };

// Writes prompt rows inside the caller's transaction; `write_rows` runs the prepared statement for
// each row, in the order the statement wants them. Both ways of reading a list (the JSON tree and
// the argument text) share this, so they lock, fail and commit alike.
template <class WriteRows>
Result<> write_prompt_rows(const Connection& db, PromptWrite how, WriteRows write_rows) {
  if (how == PromptWrite::replace) {
    if (auto cleared = db.execute_script("DELETE FROM prompts"); !cleared) return cleared;
  }
  // The list is read in rowid order. A stored prompt that is put keeps its row and so its place;
  // a new one at the start takes a rowid below every other.
  const char* sql = nullptr;
  switch (how) {
    case PromptWrite::replace:
      sql = "INSERT OR REPLACE INTO prompts (id, json, updated_at) VALUES (?1, ?2, ?3)";
      break;
    case PromptWrite::put_at_start:
      sql =
          "INSERT INTO prompts (rowid, id, json, updated_at) "
          "VALUES ((SELECT IFNULL(MIN(rowid), 1) - 1 FROM prompts), ?1, ?2, ?3) "
          "ON CONFLICT (id) DO UPDATE SET json = excluded.json, updated_at = excluded.updated_at";
      break;
    case PromptWrite::put_at_end:
      sql =
          "INSERT INTO prompts (id, json, updated_at) VALUES (?1, ?2, ?3) "
          "ON CONFLICT (id) DO UPDATE SET json = excluded.json, updated_at = excluded.updated_at";
      break;
  }
  auto statement = db.prepare(sql);
  if (!statement) return std::move(statement).take_error();
  return write_rows(*statement, db);
}

// write_prompt_rows in one transaction, on its own connection.
template <class WriteRows>
Result<> write_prompts(const AppDataDirProvider& provider, PromptWrite how, WriteRows write_rows) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto transaction = Transaction::begin(*db);
  if (!transaction) return std::move(transaction).take_error();
  if (Result<> written = write_prompt_rows(*db, how, write_rows); !written) return written;
  return transaction->commit();
}

// The places in the list of the records a write stores, in list order. Replacing the list
// passes over a record without a non-empty string id, and of two records of one id keeps the
// later (its insert replaces the earlier row). Putting refuses such a record, naming it, and
// likewise writes only the last record of each id, in that record's place: the last one wins,
// whether the new prompts go at the start or the end.
Result<std::vector<size_t>> records_to_write(std::span<const std::optional<std::string_view>> ids,
                                             PromptWrite how) {
  std::vector<size_t> places;
  std::unordered_map<std::string_view, size_t> last;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!ids[i]) {
      if (how == PromptWrite::replace) continue;
      return fail("prompt " + std::to_string(i + 1) + " of the list has no id");
    }
    last.insert_or_assign(*ids[i], i);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!ids[i]) continue;
    if (how == PromptWrite::replace || last.at(*ids[i]) == i) places.push_back(i);
  }
  return places;
}

// Runs `write` for the records at `places`: in list order, or from the last when new prompts go
// in at the start (each then goes before the one written before it).
template <class Write>
Result<> in_write_order(const std::vector<size_t>& places, PromptWrite how, Write write) {
  if (how == PromptWrite::put_at_start) {
    for (size_t i = places.size(); i-- > 0;) {
      if (auto written = write(places[i]); !written) return written;
    }
  } else {
    for (const size_t place : places) {
      if (auto written = write(place); !written) return written;
    }
  }
  return ok();
}

// Writes the list's records by `how`, through `write` (write_prompts or write_prompt_rows).
template <class Write>
Result<> write_prompt_list(const Json& prompts, PromptWrite how, Write write) {
  if (!prompts.is_array()) return fail("the prompts must be a list");
  std::vector<std::optional<std::string_view>> ids;
  for (const Json& element : prompts) {
    const std::string* id = record_id(element);
    ids.push_back(id != nullptr ? std::optional<std::string_view>(*id) : std::nullopt);
  }
  auto places = records_to_write(ids, how);
  if (!places) return std::move(places).take_error();
  return write(how, [&](Statement& statement, const Connection& db) {
    return in_write_order(
        *places, how, [&](size_t place) { return insert_prompt(statement, db, prompts[place]); });
  });
}

PromptWrite put_write(NewPromptsAt at) {
  return at == NewPromptsAt::start ? PromptWrite::put_at_start : PromptWrite::put_at_end;
}

// The command's argument text parsed by simdjson: its one `prompts` array and, when given, its
// one `at` string. Nothing when the text is not that plainly (see save_prompts_from_args_text).
struct PromptArgs {
  simdjson::dom::parser parser;
  simdjson::dom::array prompts;
  std::optional<std::string_view> at;
};

std::unique_ptr<PromptArgs> parse_prompt_args(std::string_view args_text) {
  auto args = std::make_unique<PromptArgs>();
  // simdjson's own depth limit refuses exactly the texts nested deeper than the generic
  // path's limit, so no separate depth scan runs here.
  if (args->parser.allocate(args_text.size(), kMaxJsonDepth) != simdjson::SUCCESS) return nullptr;
  simdjson::dom::element root;
  if (args->parser.parse(args_text.data(), args_text.size()).get(root) != simdjson::SUCCESS) {
    return nullptr;
  }
  simdjson::dom::object object;
  if (root.get_object().get(object) != simdjson::SUCCESS) return nullptr;
  std::optional<simdjson::dom::element> prompts_member;
  std::optional<simdjson::dom::element> at_member;
  for (const auto member : object) {
    // A member named twice is rare: left to the generic path.
    if (member.key == "prompts") {
      if (prompts_member) return nullptr;
      prompts_member = member.value;
    } else if (member.key == "at") {
      if (at_member) return nullptr;
      at_member = member.value;
    }
  }
  if (!prompts_member || prompts_member->get_array().get(args->prompts) != simdjson::SUCCESS) {
    return nullptr;
  }
  if (at_member) {
    std::string_view at;
    if (at_member->get_string().get(at) != simdjson::SUCCESS) return nullptr;
    args->at = at;
  }
  return args;
}

// A parsed record's id and `updatedAt` as the tree reads them: the last member of each name
// counts; an id must be a non-empty string.
struct ParsedRecord {
  simdjson::dom::element element;
  std::optional<std::string_view> id;
  std::optional<std::string_view> updated_at;
};

ParsedRecord parsed_record(simdjson::dom::element element) {
  ParsedRecord parsed{element, std::nullopt, std::nullopt};
  simdjson::dom::object record;
  if (element.get_object().get(record) != simdjson::SUCCESS) return parsed;
  std::optional<simdjson::dom::element> id_member;
  std::optional<simdjson::dom::element> updated_member;
  for (const auto member : record) {
    if (member.key == "id") id_member = member.value;
    if (member.key == "updatedAt") updated_member = member.value;
  }
  if (std::string_view id;
      id_member && id_member->get_string().get(id) == simdjson::SUCCESS && !id.empty()) {
    parsed.id = id;
  }
  if (std::string_view updated;
      updated_member && updated_member->get_string().get(updated) == simdjson::SUCCESS) {
    parsed.updated_at = updated;
  }
  return parsed;
}

// Writes the parsed list as the tree path would: the same records, each with its text without
// picture members and its `updatedAt` when that is a string.
Result<> write_parsed_prompts(const AppDataDirProvider& provider, const PromptArgs& args,
                              PromptWrite how) {
  std::vector<ParsedRecord> records;
  std::vector<std::optional<std::string_view>> ids;
  for (const simdjson::dom::element element : args.prompts) {
    records.push_back(parsed_record(element));
    ids.push_back(records.back().id);
  }
  auto places = records_to_write(ids, how);
  if (!places) return std::move(places).take_error();
  RecordTextWriter writer;
  std::string text;
  return write_prompts(provider, how, [&](Statement& statement, const Connection& db) {
    return in_write_order(*places, how, [&](size_t place) -> Result<> {
      const ParsedRecord& record = records[place];
      text.clear();
      writer.append(text, record.element, kPictureKinds);
      return insert_prompt_row(statement, db, {*record.id, text, record.updated_at});
    });
  });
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
  return write_prompt_list(prompts, PromptWrite::replace, [&](PromptWrite how, const auto& rows) {
    return write_prompts(provider, how, rows);
  });
}

Result<> replace_prompt_records(const Connection& db, const Json& prompts) {
  return write_prompt_list(prompts, PromptWrite::replace, [&](PromptWrite how, const auto& rows) {
    return write_prompt_rows(db, how, rows);
  });
}

Result<> put_prompt_records(const Connection& db, const Json& prompts, NewPromptsAt at) {
  return write_prompt_list(prompts, put_write(at), [&](PromptWrite how, const auto& rows) {
    return write_prompt_rows(db, how, rows);
  });
}

std::optional<Result<>> save_prompts_from_args_text(const AppDataDirProvider& provider,
                                                    std::string_view args_text) {
  const auto args = parse_prompt_args(args_text);
  if (!args) return std::nullopt;
  return write_parsed_prompts(provider, *args, PromptWrite::replace);
}

Result<> put_prompts(const AppDataDirProvider& provider, const Json& prompts, NewPromptsAt at) {
  return write_prompt_list(prompts, put_write(at), [&](PromptWrite how, const auto& rows) {
    return write_prompts(provider, how, rows);
  });
}

std::optional<Result<>> put_prompts_from_args_text(const AppDataDirProvider& provider,
                                                   std::string_view args_text) {
  const auto args = parse_prompt_args(args_text);
  if (!args || (args->at != "start" && args->at != "end")) return std::nullopt;
  return write_parsed_prompts(
      provider, *args, args->at == "start" ? PromptWrite::put_at_start : PromptWrite::put_at_end);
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

Result<> delete_prompt_rows(const Connection& db, PictureFileChanges& files,
                            std::span<const std::string_view> prompt_ids) {
  for (const std::string_view prompt_id : prompt_ids) {
    for (const char* sql :
         {"DELETE FROM prompts WHERE id = ?1", "DELETE FROM prompt_history WHERE prompt_id = ?1"}) {
      if (auto deleted = run_for_prompt(db, sql, prompt_id); !deleted) return deleted;
    }
    for (const std::string_view kind : kPictureKinds) {
      if (auto removed = remove_picture(db, files, prompt_id, kind); !removed) return removed;
    }
  }
  return ok();
}

Result<> delete_prompts(const AppDataDirProvider& provider,
                        std::span<const std::string_view> prompt_ids) {
  return run_picture_change(provider, [&](const Connection& db, PictureFileChanges& files) {
    return delete_prompt_rows(db, files, prompt_ids);
  });
}

Result<> delete_prompt(const AppDataDirProvider& provider, std::string_view prompt_id) {
  return delete_prompts(provider, std::span(&prompt_id, 1));
}

}  // namespace lumicrate::storage
