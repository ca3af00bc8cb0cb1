#include "storage/collections.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "storage/database.h"

namespace lumicrate::storage {

namespace {

constexpr std::array<std::string_view, 4> kPictureMembers = {"image", "startFrame", "endFrame",
                                                        "referenceImage"};

// A copy of the record without picture members, which can be megabytes each and live in the
// assets folder instead.
Json without_pictures(const Json& record) {
  Json copy = Json::object();
  for (auto member = record.begin(); member != record.end(); ++member) {
    if (std::find(kPictureMembers.begin(), kPictureMembers.end(), member.key()) ==
        kPictureMembers.end()) {
      copy[member.key()] = member.value();
    }
  }
  return copy;
}

}  // namespace

Result<> save_prompts(const AppDataDirProvider& provider, const Json& prompts) {
  auto db = open_database(provider);
  if (!db) return std::move(db).take_error();
  auto transaction = Transaction::begin(*db);
  if (!transaction) return std::move(transaction).take_error();
  if (auto cleared = db->execute_script("DELETE FROM prompts"); !cleared) return cleared;

  auto insert = db->prepare("INSERT OR REPLACE INTO prompts (id, json, updated_at) VALUES (?1, ?2, ?3)");
  if (!insert) return std::move(insert).take_error();
  for (const Json& element : prompts) {
    const std::string* id = record_id(element);
    if (id == nullptr) continue;
    insert->reset();
    insert->bind(1, *id).bind(2, to_json_text(without_pictures(element)));
    if (const auto updated = element.find("updatedAt");
        updated != element.end() && updated->is_string()) {
      insert->bind(3, updated->get_ref<const std::string&>());
    }
    if (insert->step() != SQLITE_DONE) return fail(db->message());
  }
  return transaction->commit();
}

}  // namespace lumicrate::storage
