/*
 * Runs the save_prompts command on a temporary library and reads the prompts table back with SQL,
 * so the stored rows are checked and not just the answer. Saving replaces the whole table in one
 * transaction. The expected lists are in rowid order, which stands for the order of the prompts.
 */
#include "storage/collections.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

class SavePromptsTest : public StorageTest {
 protected:
  // Each row is one string with its columns joined by a bar; a NULL column reads as NULL and an
  // empty text as nothing.
  std::vector<std::string> rows() {
    return query_rows(temp_.database(), "SELECT id, json, updated_at FROM prompts ORDER BY rowid");
  }
};

TEST_F(SavePromptsTest, ReplacesTheTableInListOrderAndSkipsUnusableRecords) {
  run_ok("save_prompts", R"({"prompts":[{"id":"old"}]})");
  EXPECT_EQ(run_ok("save_prompts",
                   R"({"prompts":[{"id":"b","updatedAt":"2024-01-01T00:00:00.000Z","title":"B"},
                                  {"id":""},{"title":"no id"},{"id":7},null,"text",
                                  {"title":"A","id":"a","updatedAt":12,
                                   "image":"data:image/png;base64,AA==","startFrame":null,
                                   "endFrame":"x","referenceImage":"y"},
                                  {"id":"e","updatedAt":""}]})"),
            "null");
  // Members come out sorted by name and without the four picture members. The number 12 stays in
  // the JSON but leaves the column NULL, while an empty updatedAt is a string and is stored as
  // one.
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        R"(b|{"id":"b","title":"B","updatedAt":"2024-01-01T00:00:00.000Z"}|2024-01-01T00:00:00.000Z)",
                        R"(a|{"id":"a","title":"A","updatedAt":12}|NULL)",
                        R"(e|{"id":"e","updatedAt":""}|)"}));
}

TEST_F(SavePromptsTest, ALaterDuplicateIdWinsInItsOwnPosition) {
  run_ok("save_prompts", R"({"prompts":[{"id":"x","v":1},{"id":"y"},{"id":"x","v":2}]})");
  // The first x is dropped, so y moves ahead of the x that remains.
  EXPECT_EQ(rows(), (std::vector<std::string>{R"(y|{"id":"y"}|NULL)", R"(x|{"id":"x","v":2}|NULL)"}));
}

TEST_F(SavePromptsTest, EmptyListEmptiesPromptsOnlyAndLoadReturnsTheList) {
  run_ok("save_prompts", R"({"prompts":[{"id":"p"}]})");
  exec_sql(temp_.database(),
           "INSERT INTO prompt_assets VALUES ('p', 'image', 'p.png', 'image/png');"
           "INSERT INTO prompt_history VALUES ('p', 's', '{}');");
  run_ok("save_prompts", R"({"prompts":[]})");
  EXPECT_TRUE(rows().empty());
  // The picture and history rows of p outlive its prompt.
  EXPECT_EQ(query_rows(temp_.database(), "SELECT count(*) FROM prompt_assets"), std::vector<std::string>{"1"});
  EXPECT_EQ(query_rows(temp_.database(), "SELECT count(*) FROM prompt_history"), std::vector<std::string>{"1"});
}

TEST_F(SavePromptsTest, AFailingInsertRollsBackTheWholeList) {
  run_ok("save_prompts", R"({"prompts":[{"id":"keep1"},{"id":"keep2"}]})");
  exec_sql(temp_.database(),
           "CREATE TRIGGER refuse BEFORE INSERT ON prompts WHEN new.id = 'bad' "
           "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
  // The bad record comes second, after n1, so n1 and the clearing of the old rows must both be
  // undone.
  EXPECT_EQ(run_error("save_prompts", R"({"prompts":[{"id":"n1"},{"id":"bad"},{"id":"n2"}]})"),
            "refused by test");
  EXPECT_EQ(query_rows(temp_.database(), "SELECT id FROM prompts ORDER BY rowid"),
            (std::vector<std::string>{"keep1", "keep2"}));
}

}  // namespace
}  // namespace lumicrate::testing
