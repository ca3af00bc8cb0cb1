/*
 * Fills the tables and the assets folder directly or through commands, then checks what the load
 * makes of them. Three reads are compared: the full bundle with pictures as data URLs, the index
 * with picture URLs and history ids, and the history of a single prompt. The cases also set the
 * line between damage that costs one picture and damage that fails the whole load. Tests that
 * compare raw text pin the key order and spacing too; those that parse the result check its
 * content only.
 */
#include "storage/load.h"

#include <gtest/gtest.h>

#include "storage/picture_lookup.h"
#include "test_support.h"

using namespace std::string_literals;

namespace lumicrate::testing {
namespace {

// All six members are present even when there is nothing to load. `missingPictures` is not among
// them: it does not appear when no picture is missing.
constexpr const char* kEmptyBundle =
    R"({"prompts":[],"folders":[],"templates":[],"stylePresets":[],"preferences":{},"histories":{}})";

class LoadTest : public StorageTest {
 protected:
  // The tests insert straight into the tables, so a command has to run first for the database and
  // its tables to exist.
  void SetUp() override { run_ok("get_migration_status"); }
  void sql(const std::string& statements) { exec_sql(temp_.database(), statements); }
  storage::Json load() { return storage::Json::parse(run_ok("load_app_data")); }
};

TEST_F(LoadTest, EmptyDatabaseGivesTheEmptyBundle) {
  EXPECT_EQ(run_ok("load_app_data"), kEmptyBundle);
}

TEST_F(LoadTest, RecordsComeBackInSavedOrderCompactAndSorted) {
  // The ids are inserted as c, a, b to tell the saved order from an order by id. The record for
  // "a" has spaces and puts `name` before `id`; it comes back compact with its keys sorted. The
  // style preset is an array, which shows that a record need not be an object.
  sql(R"(INSERT INTO folders VALUES ('c', '{"id":"c"}'), ('a', '{ "name" : "A", "id":"a"}'),
         ('b', '{"id":"b","color":"#fff"}');
         INSERT INTO templates VALUES ('t', '{"id":"t","text":"é {x}"}');
         INSERT INTO style_presets VALUES ('s', '[1,2]');)");
  EXPECT_EQ(
      run_ok("load_app_data"),
      R"({"prompts":[],"folders":[{"id":"c"},{"id":"a","name":"A"},{"color":"#fff","id":"b"}],)"
      R"("templates":[{"id":"t","text":"é {x}"}],"stylePresets":[[1,2]],)"
      R"("preferences":{},"histories":{}})");
}

TEST_F(LoadTest, PicturesReturnAsDataUrlsInTheirSortedPlace) {
  // The s suffix keeps the zero byte and the two bytes after it; a plain literal would end the
  // string there. That makes 11 bytes, which encode to 16 base64 characters with one `=`.
  const std::string png = "\x89PNG\r\n\x1a\n\0\x01\xff"s;
  write_file(temp_.app_dir() / "assets" / "p_image.png", png);
  write_file(temp_.app_dir() / "assets" / "p_end.webp", "abcd");
  // The record already has an `image` member, and the stored file has to win over it. `endFrame`
  // is not in the record at all and has to be placed before `id` by key order.
  sql(R"(INSERT INTO prompts VALUES ('p', '{"id":"p","image":"stale","title":"T","type":"video"}', NULL);
         INSERT INTO prompt_assets VALUES ('p', 'image', 'p_image.png', 'image/png'),
                                          ('p', 'endFrame', 'p_end.webp', 'image/webp');)");
  EXPECT_EQ(run_ok("load_app_data"),
            R"({"prompts":[{"endFrame":"data:image/webp;base64,YWJjZA==","id":"p",)"
            R"("image":"data:image/png;base64,iVBORw0KGgoAAf8=","title":"T","type":"video"}],)"
            R"("folders":[],"templates":[],"stylePresets":[],"preferences":{},"histories":{}})");
}

TEST_F(LoadTest, TheIndexIsTheBundleWithPictureUrlsAndTheIdsOfPromptsWithAHistory) {
  write_file(temp_.app_dir() / "assets" / "p_image.png", "png!");
  // The row for "q" names a file that is not written. Of the history rows, two belong to "p" and
  // one to an id with a quote in it that has no prompt.
  sql(R"(INSERT INTO prompts VALUES ('p', '{"id":"p","image":"stale","title":"T"}', NULL),
                                    ('q', '{"id":"q"}', NULL);
         INSERT INTO prompt_assets VALUES ('p', 'image', 'p_image.png', 'image/png'),
                                          ('q', 'endFrame', 'missing.webp', 'image/webp');
         INSERT INTO folders VALUES ('f', '{"id":"f"}');
         INSERT INTO preferences VALUES ('sortBy', '"newest"');
         INSERT INTO prompt_history VALUES ('p', '2024-01-01T10:00:00.000Z', '{"v":1}'),
                                           ('p', '2024-02-01T10:00:00.000Z', '{"v":2}'),
                                           ('a"b', '2024-01-01T10:00:00.000Z', '{"v":1}');)");
  // Taken from the file after it is written, with the storage code's own function, so the expected
  // text does not depend on how a version is formed.
  const auto version = storage::stamp_picture_file(temp_.app_dir() / "assets" / "p_image.png");
  ASSERT_TRUE(version.has_value());
  // Spells out each field of the reference between marks, so the expected index shows exactly what
  // the URL function was given.
  const storage::PictureUrl url = [](const storage::PictureReference& picture) {
    return "<" + std::string(picture.prompt_id) + "|" + std::string(picture.kind) + "|" +
           std::string(picture.mime_type) + "|" + std::string(picture.version) + ">";
  };
  auto index = storage::load_library_index(temp_.provider(), url);
  ASSERT_TRUE(index.ok()) << index.error();
  // A missing file does not fail the index: its URL has no version, and the page shows no picture.
  EXPECT_EQ(index->view(),
            R"({"prompts":[{"id":"p","image":"<p|image|image/png|)" + version->version +
                R"(>","title":"T"},{"endFrame":"<q|endFrame|image/webp|>","id":"q"}],)"
                R"("folders":[{"id":"f"}],"templates":[],"stylePresets":[],)"
                R"("preferences":{"sortBy":"newest"},"historyIds":["a\"b","p"]})");
}

TEST_F(LoadTest, OnePromptsHistoryIsWhatTheBundleHoldsForIt) {
  sql(R"(INSERT INTO prompt_history VALUES
           ('p', '2024-01-01T10:00:00.000Z', '{"savedAt":"2024-01-01T10:00:00.000Z","v":1}'),
           ('p', '2024-03-01T10:00:00.000Z', '{ "v" : 2, "savedAt":"2024-03-01T10:00:00.000Z"}'),
           ('other', '2024-02-01T10:00:00.000Z', '{"v":3}');)");
  const storage::Json histories = load()["histories"];
  // The ids stand for a prompt with two entries, one with a single entry, and one without any.
  for (const char* id : {"p", "other", "nobody"}) {
    auto history = storage::load_prompt_history(temp_.provider(), id);
    ASSERT_TRUE(history.ok()) << history.error();
    // The bundle has no member for a prompt without history, while the single read answers with an
    // empty list, so the comparison falls back to one.
    EXPECT_EQ(storage::Json::parse(history->view()),
              histories.contains(id) ? histories[id] : storage::Json::array())
        << id;
  }
}

TEST_F(LoadTest, RecordsWithoutAUsableIdStayAsTheyAreWithoutPictures) {
  write_file(temp_.app_dir() / "assets" / "x.png", "x");
  // The row ids 1, 2 and 3 differ from what the JSON says. The picture row has an empty prompt id,
  // the same as the first record's, and still must not be attached to it.
  sql(R"(INSERT INTO prompts VALUES ('1', '{"id":"","title":"no id"}', NULL), ('2', '{"id":5}', NULL),
         ('3', '"text"', NULL);
         INSERT INTO prompt_assets VALUES ('', 'image', 'x.png', 'image/png');)");
  EXPECT_EQ(load()["prompts"],
            storage::Json::parse(R"([{"id":"","title":"no id"},{"id":5},"text"])"));
}

TEST_F(LoadTest, PreferencesParseTheirValuesOrKeepTheRawText) {
  // `newest` without quotes is not JSON and comes back as a string of that text, equal to the
  // quoted value. `42` becomes a number and `null` stays null.
  sql(R"(INSERT INTO preferences VALUES ('sortBy', '"newest"'), ('raw', 'newest'), ('n', '42'),
         ('lastBackup', 'null');)");
  EXPECT_EQ(load()["preferences"],
            storage::Json::parse(R"({"sortBy":"newest","raw":"newest","n":42,"lastBackup":null})"));
}

TEST_F(LoadTest, HistoriesAreNewestFirstAndKeepOrphans) {
  // The older entry of "p" is inserted first, so insertion order would give the wrong result.
  // "gone" has no prompt, and its history is returned all the same.
  sql(R"(INSERT INTO prompt_history VALUES
           ('p', '2024-01-01T10:00:00.000Z', '{"savedAt":"2024-01-01T10:00:00.000Z","v":1}'),
           ('p', '2024-03-01T10:00:00.000Z', '{"savedAt":"2024-03-01T10:00:00.000Z","v":2}'),
           ('gone', '2024-02-01T10:00:00.000Z', '{"v":3}');)");
  const storage::Json histories = load()["histories"];
  EXPECT_EQ(histories["p"], storage::Json::parse(R"([{"savedAt":"2024-03-01T10:00:00.000Z","v":2},
                                                    {"savedAt":"2024-01-01T10:00:00.000Z","v":1}])"));
  EXPECT_EQ(histories["gone"], storage::Json::parse(R"([{"v":3}])"));
  EXPECT_EQ(histories.size(), 2u);
}

// A picture whose file is gone costs that picture, never the library: the full load leaves it
// out and counts it, the index names it as missing. Rows of kinds that are no picture kinds are
// no pictures: they never replace a member of the record.
TEST_F(LoadTest, AMissingPictureIsLeftOutAndCountedAndOtherKindsAreNoPictures) {
  run_ok("save_prompts", R"({"prompts":[{"id":"p","title":"T"},{"id":"q"}]})");
  // The command accepts the kinds `title` and `id`, so their rows and files do exist. If the load
  // took them for pictures, they would overwrite the title and the id of "p".
  for (const char* args :
       {R"({"promptId":"p","kind":"image","dataUrl":"data:image/png;base64,QUFB"})",
        R"({"promptId":"p","kind":"title","dataUrl":"data:image/png;base64,QUFB"})",
        R"({"promptId":"p","kind":"id","dataUrl":"data:image/png;base64,QUFB"})",
        R"({"promptId":"q","kind":"startFrame","dataUrl":"data:image/png;base64,QkJC"})",
        R"({"promptId":"q","kind":"endFrame","dataUrl":"data:image/png;base64,Q0ND"})"}) {
    run_ok("save_prompt_asset", args);
  }
  // Removing the file by hand leaves its row behind, which is the state of a missing picture.
  fs::remove(temp_.app_dir() / "assets" / "q_startFrame.png");
  // This name leads out of the assets folder, and the picture counts as missing.
  sql("INSERT INTO prompt_assets VALUES ('q', 'referenceImage', '../outside.png', 'image/png');");
  EXPECT_EQ(load()["prompts"],
            storage::Json::parse(R"([{"id":"p","image":"data:image/png;base64,QUFB","title":"T"},
                               {"endFrame":"data:image/png;base64,Q0ND","id":"q"}])"));
  // The two are the startFrame whose file was removed and the referenceImage outside the folder.
  // The `title` and `id` rows are not counted.
  EXPECT_EQ(load()["missingPictures"], 2);

  // The temporary result lives until the end of the whole expression, so its text can still be
  // read while it is parsed.
  const auto index = storage::Json::parse(
      storage::load_library_index(temp_.provider(), [](const storage::PictureReference& p) {
        return std::string(p.kind) + (p.version.empty() ? ":missing" : ":there");
      })->view());
  EXPECT_EQ(index["prompts"], storage::Json::parse(R"([{"id":"p","image":"image:there","title":"T"},
                                     {"endFrame":"endFrame:there","id":"q",
                                      "referenceImage":"referenceImage:missing",
                                      "startFrame":"startFrame:missing"}])"));
  EXPECT_FALSE(index.contains("missingPictures"));
}

TEST_F(LoadTest, AnyDamagedRowFailsTheWholeLoad) {
  struct Case {
    const char* name;
    const char* statements;
    const char* message;
  };
  // The columns in the messages count from 1: `{"v":` has five characters, so its end is reported
  // at column 6. The blob holds the bytes of `{}` but is refused for its column type before any
  // parsing. In the last case the prompt with the missing picture comes first, yet the error is
  // that of the damaged row after it.
  const Case cases[] = {
      {"history json", R"(INSERT INTO prompt_history VALUES ('p', 'x', '{"v":');)",
       "parse error at line 1, column 6: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"trailing text", R"(INSERT INTO folders VALUES ('f', '{"id":"f"} extra');)",
       "parse error at line 1, column 12: syntax error while parsing value - invalid literal; last "
       "read: '\"f\"} e'; expected end of input"},
      {"not text", "INSERT INTO templates VALUES ('t', X'7B7D');",
       "Invalid column type Blob at index: 0, name: json"},
      {"damaged prompt row before a missing picture",
       R"(INSERT INTO prompts VALUES ('p', '{"id":"p"}', NULL), ('q', '{', NULL);
          INSERT INTO prompt_assets VALUES ('p', 'image', 'gone.png', 'image/png');)",
       "parse error at line 1, column 2: syntax error while parsing object key - unexpected end "
       "of input; expected string literal"},
  };
  for (const Case& c : cases) {
    // All cases share one library, so rows of the case before have to go first, or their damage
    // would be reported again.
    sql("DELETE FROM prompts; DELETE FROM prompt_assets; DELETE FROM prompt_history; "
        "DELETE FROM folders; DELETE FROM templates;");
    sql(c.statements);
    EXPECT_EQ(run_error("load_app_data"), c.message) << c.name;
  }
}

TEST_F(LoadTest, MigrationStatusReadsOnlyTheExactFlag) {
  struct Case {
    const char* statements;
    const char* status;
  };
  // The first case runs no statement and stands for a library without the flag row.
  const Case cases[] = {
      {"", R"({"indexeddbMigrated":false})"},
      {"INSERT INTO meta VALUES ('indexeddb_migrated', 'true');", R"({"indexeddbMigrated":true})"},
      {"INSERT INTO meta VALUES ('indexeddb_migrated', 'yes');", R"({"indexeddbMigrated":false})"},
      {"INSERT INTO meta VALUES ('indexeddb_migrated', 'TRUE');", R"({"indexeddbMigrated":false})"},
  };
  for (const Case& c : cases) {
    sql("DELETE FROM meta;");
    sql(c.statements);
    EXPECT_EQ(run_ok("get_migration_status"), c.status) << c.statements;
  }
}

}  // namespace
}  // namespace lumicrate::testing
