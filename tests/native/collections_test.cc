/*
 * Checks the commands that store prompts, folders, templates, style presets and preferences, and
 * those that delete prompts. Commands go in as JSON, and the tests then read the tables directly,
 * where rowid order is the order of the list. A whole-list save replaces its table and skips
 * records it cannot use, whereas put_prompts changes single prompts in place and refuses the
 * entire call over one bad record. Triggers that abort an insert show that a failure half-way
 * leaves the earlier content.
 */
#include "storage/collections.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

class SavePromptsTest : public StorageTest {
 protected:
  std::vector<std::string> rows() {
    // The updated_at column shows "NULL" when nothing was stored and an empty text when an empty
    // string was, so the two can be told apart.
    return query_rows(temp_.database(), "SELECT id, json, updated_at FROM prompts ORDER BY rowid");
  }
};

TEST_F(SavePromptsTest, ReplacesTheTableInListOrderAndSkipsUnusableRecords) {
  run_ok("save_prompts", R"({"prompts":[{"id":"old"}]})");
  // A record needs a non-empty string as its id; the empty, missing and numeric ids, the null and
  // the bare text are all skipped without an error. The four picture members are cut from the
  // JSON. An updatedAt of 12 stays in the JSON but leaves the column NULL, because only a string
  // is copied there. Members come out in alphabetical order whatever order they came in.
  EXPECT_EQ(run_ok("save_prompts",
                   R"({"prompts":[{"id":"b","updatedAt":"2024-01-01T00:00:00.000Z","title":"B"},
                                  {"id":""},{"title":"no id"},{"id":7},null,"text",
                                  {"title":"A","id":"a","updatedAt":12,
                                   "image":"data:image/png;base64,AA==","startFrame":null,
                                   "endFrame":"x","referenceImage":"y"},
                                  {"id":"e","updatedAt":""}]})"),
            "null");
  EXPECT_EQ(
      rows(),
      (std::vector<std::string>{
          R"(b|{"id":"b","title":"B","updatedAt":"2024-01-01T00:00:00.000Z"}|2024-01-01T00:00:00.000Z)",
          R"(a|{"id":"a","title":"A","updatedAt":12}|NULL)", R"(e|{"id":"e","updatedAt":""}|)"}));
}

TEST_F(SavePromptsTest, ALaterDuplicateIdWinsInItsOwnPosition) {
  // The first x is dropped rather than updated where it stood, so y comes first and x follows with
  // v 2.
  run_ok("save_prompts", R"({"prompts":[{"id":"x","v":1},{"id":"y"},{"id":"x","v":2}]})");
  EXPECT_EQ(rows(),
            (std::vector<std::string>{R"(y|{"id":"y"}|NULL)", R"(x|{"id":"x","v":2}|NULL)"}));
}

TEST_F(SavePromptsTest, EmptyListEmptiesPromptsOnlyAndLoadReturnsTheList) {
  run_ok("save_prompts", R"({"prompts":[{"id":"p"}]})");
  // Saving a list clears the prompts table and must leave these two tables alone. Otherwise an
  // ordinary save would take away the pictures and history of the prompts it is about to store
  // again.
  exec_sql(temp_.database(),
           "INSERT INTO prompt_assets VALUES ('p', 'image', 'p.png', 'image/png');"
           "INSERT INTO prompt_history VALUES ('p', 's', '{}');");
  run_ok("save_prompts", R"({"prompts":[]})");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(query_rows(temp_.database(), "SELECT count(*) FROM prompt_assets"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(query_rows(temp_.database(), "SELECT count(*) FROM prompt_history"),
            std::vector<std::string>{"1"});
}

TEST_F(SavePromptsTest, AFailingInsertRollsBackTheWholeList) {
  run_ok("save_prompts", R"({"prompts":[{"id":"keep1"},{"id":"keep2"}]})");
  // The trigger lets n1 in and aborts on the second record, after the old rows have been cleared.
  // The rollback therefore has to undo the insert and bring back keep1 and keep2.
  exec_sql(temp_.database(),
           "CREATE TRIGGER refuse BEFORE INSERT ON prompts WHEN new.id = 'bad' "
           "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
  EXPECT_EQ(run_error("save_prompts", R"({"prompts":[{"id":"n1"},{"id":"bad"},{"id":"n2"}]})"),
            "refused by test");
  EXPECT_EQ(query_rows(temp_.database(), "SELECT id FROM prompts ORDER BY rowid"),
            (std::vector<std::string>{"keep1", "keep2"}));
}

TEST_F(SavePromptsTest, PutPromptsUpdatesInPlaceAndAddsNewOnesAtEitherEndInGivenOrder) {
  run_ok("save_prompts", R"({"prompts":[{"id":"a","v":1},{"id":"b","v":1},{"id":"c","v":1}]})");
  // b is already stored, so it keeps its place and only its content changes, while n1 and n2 go
  // before a in the order given and not reversed. The image member is dropped here as in a
  // whole-list save.
  EXPECT_EQ(run_ok("put_prompts", R"({"at":"start","prompts":[{"id":"n1"},{"id":"b","v":2,)"
                                  R"("updatedAt":"u","image":"data:,x"},{"id":"n2"}]})"),
            "null");
  run_ok("put_prompts", R"({"at":"end","prompts":[{"id":"e1"},{"id":"a","v":2},{"id":"e2"}]})");
  run_ok("put_prompts", R"({"at":"start","prompts":[{"id":"n0"}]})");
  // Trace: a b c becomes n1 n2 a b c, then n1 n2 a b c e1 e2, and n0 finally goes before them all.
  // a and b were put again on the way without moving.
  EXPECT_EQ(rows(),
            (std::vector<std::string>{
                R"(n0|{"id":"n0"}|NULL)", R"(n1|{"id":"n1"}|NULL)", R"(n2|{"id":"n2"}|NULL)",
                R"(a|{"id":"a","v":2}|NULL)", R"(b|{"id":"b","updatedAt":"u","v":2}|u)",
                R"(c|{"id":"c","v":1}|NULL)", R"(e1|{"id":"e1"}|NULL)", R"(e2|{"id":"e2"}|NULL)"}));
}

TEST_F(SavePromptsTest, PutPromptsIsOneTransactionAndChecksWhereNewOnesGo) {
  run_ok("save_prompts", R"({"prompts":[{"id":"keep","v":1}]})");
  exec_sql(temp_.database(),
           "CREATE TRIGGER refuse BEFORE INSERT ON prompts WHEN new.id = 'bad' "
           "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
  // keep is updated before bad is refused; finding v still 1 below shows that updates are rolled
  // back as well as inserts.
  EXPECT_EQ(
      run_error("put_prompts", R"({"at":"end","prompts":[{"id":"keep","v":2},{"id":"bad"}]})"),
      "refused by test");
  EXPECT_EQ(run_error("put_prompts", R"({"at":"middle","prompts":[{"id":"x"}]})"),
            R"(`at` must be "start" or "end")");
  EXPECT_EQ(rows(), std::vector<std::string>{R"(keep|{"id":"keep","v":1}|NULL)"});
}

// A put stores what it is given or refuses the whole list, naming the record it cannot store;
// of two records of one id the last wins, wherever the new prompts go.
TEST_F(SavePromptsTest, PutPromptsRefusesRecordsWithoutAnIdAndKeepsTheLastOfAnId) {
  // When error is set, ids and values are not looked at; the test then expects the starting record
  // unchanged.
  struct Case {
    const char* args;
    const char* error;                // empty when the put succeeds
    std::vector<std::string> ids;     // the list afterwards, in order
    std::vector<std::string> values;  // "id=v" of the records that were put
  };
  // With d given twice around n, d takes the position of its last mention, which gives n d before
  // a at the start and n d after a at the end. An id already stored, like a, keeps its place, and
  // its last record supplies the content.
  const Case cases[] = {
      {R"({"at":"end","prompts":[{"id":"n"},{"id":""}]})",
       "prompt 2 of the list has no id",
       {},
       {}},
      {R"({"at":"start","prompts":[7]})", "prompt 1 of the list has no id", {}, {}},
      {R"({"at":"end","prompts":[{"id":"n"},{"id":3}]})", "prompt 2 of the list has no id", {}, {}},
      {R"({"at":"end","prompts":[{"title":"no id"}]})", "prompt 1 of the list has no id", {}, {}},
      {R"({"at":"start","prompts":[{"id":"d","v":1},{"id":"n"},{"id":"d","v":2}]})",
       "",
       {"n", "d", "a"},
       {"d=2"}},
      {R"({"at":"end","prompts":[{"id":"d","v":1},{"id":"n"},{"id":"d","v":2}]})",
       "",
       {"a", "n", "d"},
       {"d=2"}},
      {R"({"at":"end","prompts":[{"id":"a","v":1},{"id":"a","v":2}]})", "", {"a"}, {"a=2"}},
  };
  for (const Case& c : cases) {
    // Each case gets a base folder and database of its own, so the rows of one case cannot change
    // the expected order of the next.
    TempBase temp;
    const service::CommandContext context{temp.provider()};
    ASSERT_TRUE(service::run_command("save_prompts", R"({"prompts":[{"id":"a","v":0}]})", context));
    const auto result = service::run_command("put_prompts", c.args, context);
    if (*c.error != '\0') {
      ASSERT_FALSE(result.ok()) << c.args;
      EXPECT_EQ(result.error(), c.error) << c.args;
      EXPECT_EQ(query_rows(temp.database(), "SELECT json FROM prompts"),
                std::vector<std::string>{R"({"id":"a","v":0})"})
          << c.args;
      // The remaining checks are for successful puts and would fail on a refused one.
      continue;
    }
    ASSERT_TRUE(result.ok()) << c.args << ": " << result.error();
    EXPECT_EQ(query_rows(temp.database(), "SELECT id FROM prompts ORDER BY rowid"), c.ids)
        << c.args;
    for (const std::string& value : c.values) {
      // "d=2" splits at '=' into the id d and the expected text 2. The id is pasted into the SQL
      // as it is, so ids in the cases must not contain a quote.
      const std::string id = value.substr(0, value.find('='));
      EXPECT_EQ(query_rows(temp.database(),
                           "SELECT json_extract(json, '$.v') FROM prompts WHERE id = '" + id + "'"),
                std::vector<std::string>{value.substr(value.find('=') + 1)})
          << c.args;
    }
  }
}

class RecordListsTest : public StorageTest {};

TEST_F(RecordListsTest, EachListCommandReplacesItsTableInOrderAndSkipsUnusableRecords) {
  struct Case {
    const char* command;
    const char* member;
    const char* table;
  };
  // The member name and the table name are separate fields because they differ for style presets:
  // stylePresets in the JSON, style_presets in the database.
  for (const Case& c : {Case{"save_folders", "folders", "folders"},
                        Case{"save_templates", "templates", "templates"},
                        Case{"save_style_presets", "stylePresets", "style_presets"}}) {
    const std::string member = c.member;
    run_ok(c.command, R"({")" + member + R"(":[{"id":"old"}]})");
    // c comes first and last. The later record replaces the earlier one whole, without merging, so
    // name and image are gone and c ends up behind a and b.
    EXPECT_EQ(
        run_ok(c.command, R"({")" + member +
                              R"(":[{"id":"c","name":"C","image":"kept"},{"id":""},{"id":1},7,)"
                              R"({"name":"A","id":"a"},{"id":"b"},{"id":"c","v":2}]})"),
        "null");
    EXPECT_EQ(query_rows(temp_.database(),
                         std::string("SELECT id, json FROM ") + c.table + " ORDER BY rowid"),
              (std::vector<std::string>{R"(a|{"id":"a","name":"A"})", R"(b|{"id":"b"})",
                                        R"(c|{"id":"c","v":2})"}))
        << c.command;
    run_ok(c.command, R"({")" + member + R"(":[]})");
    EXPECT_TRUE(query_rows(temp_.database(), std::string("SELECT id FROM ") + c.table).empty());
  }
}

TEST_F(RecordListsTest, AFailingInsertLeavesTheStoredTemplatesUntouched) {
  // As the save clears the table first, t1 and t2 can still be there afterwards only if the
  // clearing is undone too.
  run_ok("save_templates", R"({"templates":[{"id":"t1"},{"id":"t2"}]})");
  exec_sql(temp_.database(),
           "CREATE TRIGGER refuse BEFORE INSERT ON templates WHEN new.id = 'bad' "
           "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
  EXPECT_EQ(run_error("save_templates", R"({"templates":[{"id":"n"},{"id":"bad"}]})"),
            "refused by test");
  EXPECT_EQ(query_rows(temp_.database(), "SELECT id FROM templates ORDER BY rowid"),
            (std::vector<std::string>{"t1", "t2"}));
}

TEST_F(RecordListsTest, PreferencesAreStoredAsJsonText) {
  struct Case {
    const char* value;
    const char* stored;
    const char* loaded;
  };
  // A text keeps its quotes when stored, so the string "42" would differ from the number 42. A
  // null is a value like any other and gets a row; only a missing value is refused, as the last
  // check shows.
  for (const Case& c :
       {Case{R"("newest")", R"("newest")", R"("newest")"}, Case{"null", "null", "null"},
        Case{"42", "42", "42"},
        Case{R"({"b":1,"a":[true]})", R"({"a":[true],"b":1})", R"({"a":[true],"b":1})"}}) {
    EXPECT_EQ(run_ok("save_preference", std::string(R"({"key":"sortBy","value":)") + c.value + "}"),
              "null");
    // Every pass writes the same key, and a single row must come back, so saving a preference
    // replaces the earlier value instead of adding a second row.
    EXPECT_EQ(query_rows(temp_.database(), "SELECT value FROM preferences WHERE key = 'sortBy'"),
              std::vector<std::string>{c.stored});
    EXPECT_EQ(storage::Json::parse(run_ok("load_app_data"))["preferences"]["sortBy"].dump(),
              c.loaded);
  }
  EXPECT_EQ(run_error("save_preference", R"({"key":"sortBy"})"),
            "invalid args `value` for command `save_preference`: command save_preference missing "
            "required key value");
}

TEST_F(RecordListsTest, DeletePromptRemovesRowHistoryAndPicturesOfThatPromptOnly) {
  run_ok("save_prompts", R"({"prompts":[{"id":"p"},{"id":"q"}]})");
  run_ok("save_prompt_history", R"({"promptId":"p","history":[{"savedAt":"1"}]})");
  run_ok("save_prompt_history", R"({"promptId":"q","history":[{"savedAt":"1"}]})");
  // Saving accepts a kind outside the usual four, so "custom" is stored like the others and gives
  // the deletion something it must leave behind.
  for (const char* kind : {"image", "startFrame", "endFrame", "referenceImage", "custom"}) {
    run_ok("save_prompt_asset", std::string(R"({"promptId":"p","kind":")") + kind +
                                    R"(","dataUrl":"data:image/png;base64,QUFB"})");
  }
  run_ok("save_prompt_asset",
         R"({"promptId":"q","kind":"image","dataUrl":"data:image/png;base64,QUFB"})");

  EXPECT_EQ(run_ok("delete_prompt", R"({"promptId":"p"})"), "null");
  EXPECT_EQ(query_rows(temp_.database(), "SELECT id FROM prompts"), std::vector<std::string>{"q"});
  EXPECT_EQ(query_rows(temp_.database(), "SELECT prompt_id FROM prompt_history"),
            std::vector<std::string>{"q"});
  // Only the four kinds the UI uses are removed with a prompt.
  EXPECT_EQ(
      query_rows(temp_.database(), "SELECT prompt_id, kind FROM prompt_assets ORDER BY rowid"),
      (std::vector<std::string>{"p|custom", "q|image"}));
  // The rows alone would not show a picture left on disk, so the files of both prompts are checked
  // as well.
  EXPECT_FALSE(fs::exists(temp_.app_dir() / "assets" / "p_image.png"));
  EXPECT_TRUE(fs::exists(temp_.app_dir() / "assets" / "q_image.png"));
  // Deleting an unknown id succeeds, so a caller may repeat a deletion without checking first.
  EXPECT_EQ(run_ok("delete_prompt", R"({"promptId":"nobody"})"), "null");
}

TEST_F(RecordListsTest, DeletePromptsRemovesEachPromptWithItsHistoryAndPictures) {
  run_ok("save_prompts", R"({"prompts":[{"id":"p"},{"id":"q"},{"id":"r"}]})");
  for (const char* id : {"p", "q", "r"}) {
    run_ok("save_prompt_history",
           std::string(R"({"promptId":")") + id + R"(","history":[{"savedAt":"1"}]})");
    run_ok("save_prompt_asset", std::string(R"({"promptId":")") + id +
                                    R"(","kind":"image","dataUrl":"data:image/png;base64,QUFB"})");
  }
  // The ids are in another order than the stored list and end with an unknown one, which neither
  // fails the call nor keeps r and p from being deleted.
  EXPECT_EQ(run_ok("delete_prompts", R"({"promptIds":["r","p","nobody"]})"), "null");
  EXPECT_EQ(query_rows(temp_.database(), "SELECT id FROM prompts"), std::vector<std::string>{"q"});
  EXPECT_EQ(query_rows(temp_.database(), "SELECT prompt_id FROM prompt_history"),
            std::vector<std::string>{"q"});
  EXPECT_EQ(query_rows(temp_.database(), "SELECT prompt_id FROM prompt_assets"),
            std::vector<std::string>{"q"});
  EXPECT_FALSE(fs::exists(temp_.app_dir() / "assets" / "p_image.png"));
  EXPECT_TRUE(fs::exists(temp_.app_dir() / "assets" / "q_image.png"));
  // q stands before the number 7 and is still stored afterwards, so one element of the wrong type
  // refuses the whole call with no partial deletion.
  EXPECT_EQ(run_error("delete_prompts", R"({"promptIds":["q",7]})"),
            "`promptIds` must hold strings only");
  EXPECT_EQ(query_rows(temp_.database(), "SELECT id FROM prompts"), std::vector<std::string>{"q"});
}

}  // namespace
}  // namespace lumicrate::testing
