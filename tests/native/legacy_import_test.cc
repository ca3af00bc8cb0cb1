/*
 * Runs import_legacy_indexeddb on temporary libraries, then checks the table rows, the files in
 * the assets folder, the migration flag and the bundle that load_app_data returns. The tests cover
 * arguments of the wrong shape, replacing a library without records, a failure part-way, and
 * adding to a library that holds records. The first two work on the fixture's own library; the
 * last two build a TempBase for each case, so that rows, triggers and files of one case cannot
 * reach the next.
 */
#include "storage/legacy_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

// Serves both as a picture sent to the import and as the text expected back from load_app_data, so
// it has to be spelled exactly as the load encodes the stored bytes, padding included.
constexpr const char* kPng = "data:image/png;base64,iVBORw0KGgo=";

class LegacyImportTest : public StorageTest {
 protected:
  // `data` goes into the arguments unquoted, so it has to be JSON text already. Success gives the
  // command's result, which is "null" here, and failure gives "error: " and the message, so one
  // string comparison covers both outcomes.
  std::string import(const std::string& data) {
    auto result = run("import_legacy_indexeddb", R"({"data":)" + data + "}");
    return result ? std::string(result->view()) : "error: " + result.error();
  }
  // Gives one string per row, the columns joined by `|` and an SQL NULL written as NULL: a prompt
  // "bad" without a date reads `bad|{"id":"bad"}|NULL`.
  std::vector<std::string> rows(const std::string& sql) {
    return query_rows(temp_.database(), sql);
  }
  std::vector<std::string> files() { return files_in(temp_.app_dir() / "assets"); }
};

TEST_F(LegacyImportTest, ArgumentsOfTheWrongShapeAreRefusedBeforeAnythingRuns) {
  const std::string prefix = "error: invalid args `data` for command `import_legacy_indexeddb`: ";
  struct Case {
    const char* args;
    std::string message;
  };
  // An optional field may be left out but not sent as null, as the `stylePresets` case shows.
  // Repeated names are refused among the fields of `data` itself, as with `folders`. The last case
  // repeats names inside a prompt, inside a history entry and in an argument beside `data`, and
  // still succeeds with "null".
  const Case cases[] = {
      {"{}", prefix + "command import_legacy_indexeddb missing required key data"},
      {R"({"data":[]})", prefix + "type must be object, but is array"},
      {R"({"data":{"folders":[]}})", prefix + "missing field `prompts`"},
      {R"({"data":{"prompts":{}}})", prefix + "field `prompts`: type must be array, but is object"},
      {R"({"data":{"prompts":[],"stylePresets":null}})",
       prefix + "field `stylePresets`: type must be array, but is null"},
      {R"({"data":{"prompts":[],"preferences":[]}})",
       prefix + "field `preferences`: type must be object, but is array"},
      {R"({"data":{"prompts":[],"histories":{"p":{}}}})",
       prefix + "field `histories` member `p`: type must be array, but is object"},
      {R"({"data":{"prompts":[],"folders":[],"folders":[]}})",
       prefix + "duplicate field `folders`"},
      {R"({"data":{"prompts":[{"id":"a","id":"b"}],"histories":{"x":[{"a":{"b":1,"b":2}}]}},"extra":{"prompts":1,"prompts":2}})",
       "null"},
  };
  for (const Case& c : cases) {
    auto result = run("import_legacy_indexeddb", c.args);
    EXPECT_EQ(result ? std::string(result->view()) : "error: " + result.error(), c.message)
        << c.args;
  }
}

// A library without records (preferences, pictures and histories of no prompt aside) becomes the
// browser store's content.
TEST_F(LegacyImportTest, ImportReplacesALibraryWithoutRecordsAndSetsTheFlagLast) {
  // The prompt "gone" gets a picture and a history but no row in prompts. Leftovers like these do
  // not count as records, so the import still takes the replacing way and has to clear them.
  run_ok("save_prompt_asset",
         std::string(R"({"promptId":"gone","kind":"image","dataUrl":")") + kPng + R"("})");
  run_ok("save_prompt_history", R"({"promptId":"gone","history":[{"savedAt":"1"}]})");
  // The imported preferences do not name this key, so its absence afterwards shows that the table
  // was emptied and not merged.
  run_ok("save_preference", R"({"key":"unnamed","value":1})");
  // This row in meta is no library content: the import has to add its flag beside it and leave it
  // alone.
  exec_sql(temp_.database(), "INSERT INTO meta VALUES ('other', 'kept');");
  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":false})");

  // The prompts cover a picture to store, a null frame beside a real one, an image that is no data
  // URL, and a record without an id. The last is dropped whole, while "bad" loses its image only.
  // The field `unknown` does not make the import fail.
  EXPECT_EQ(import(std::string(R"({
      "prompts":[
        {"id":"img","title":"I","image":")") +
                   kPng + R"(","updatedAt":"2024-01-01T00:00:00.000Z"},
        {"id":"vid","type":"video","startFrame":null,"endFrame":")" +
                   kPng + R"("},
        {"id":"bad","image":"not-a-data-url"},
        {"title":"no id","image":")" +
                   kPng + R"("}],
      "folders":[{"id":"f1","name":"F"}],
      "preferences":{"sortBy":"newest","lastBackup":"2024-05-01T00:00:00.000Z"},
      "histories":{"img":[{"savedAt":"2024-01-01T00:00:00.000Z","title":"older"},{"v":1}]},
      "unknown":true
    })"),
            "null");
  // Picture members leave the stored JSON, whether they became files, were null or could not be
  // read. The updated_at column repeats the record's `updatedAt` and is NULL for the two records
  // without one. Ordering by rowid shows that the list order is kept.
  EXPECT_EQ(
      rows("SELECT id, json, updated_at FROM prompts ORDER BY rowid"),
      (std::vector<std::string>{
          R"(img|{"id":"img","title":"I","updatedAt":"2024-01-01T00:00:00.000Z"}|2024-01-01T00:00:00.000Z)",
          R"(vid|{"id":"vid","type":"video"}|NULL)", R"(bad|{"id":"bad"}|NULL)"}));
  EXPECT_EQ(rows("SELECT prompt_id, kind, filename FROM prompt_assets ORDER BY rowid"),
            (std::vector<std::string>{"img|image|img_image.png", "vid|endFrame|vid_endFrame.png"}));
  EXPECT_EQ(rows("SELECT id FROM folders"), std::vector<std::string>{"f1"});
  EXPECT_TRUE(rows("SELECT id FROM templates").empty());
  // `sortBy` was sent first but has the later rowid: the preferences are stored in the order of
  // their keys, not in the order sent.
  EXPECT_EQ(
      rows("SELECT key, value FROM preferences ORDER BY rowid"),
      (std::vector<std::string>{R"(lastBackup|"2024-05-01T00:00:00.000Z")", R"(sortBy|"newest")"}));
  EXPECT_EQ(rows("SELECT key, value FROM meta ORDER BY key"),
            (std::vector<std::string>{"indexeddb_migrated|true", "other|kept"}));
  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":true})");

  // Reads everything back through the load, which shows that the rows and files written by the
  // import fit together: each picture returns as the data URL that was sent.
  const auto library = storage::Json::parse(run_ok("load_app_data"));
  EXPECT_EQ(library["prompts"][0]["image"], kPng);
  EXPECT_EQ(library["prompts"][1]["endFrame"], kPng);
  EXPECT_FALSE(library["prompts"][1].contains("startFrame"));
  // The entry without `savedAt` is kept as well, and comes after the dated one.
  EXPECT_EQ(library["histories"]["img"].size(), 2u);
  EXPECT_EQ(library["histories"]["img"][0]["savedAt"], "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(library["histories"]["img"][1]["v"], 1);
  EXPECT_FALSE(library["histories"].contains("gone"));
  EXPECT_EQ(files(), (std::vector<std::string>{"img_image.png", "vid_endFrame.png"}))
      << "the replaced picture's file goes";
}

// The import empties the tables before it fills them, or adds to them: a failure part-way must
// not leave them empty or half filled, nor leave its pictures behind or the library's pictures
// changed.
TEST_F(LegacyImportTest, AFailureLeavesTheLibraryAsItWas) {
  struct Case {
    const char* name;
    const char* stored_prompts;  // the library's prompt list
  };
  // Both cases store a picture for "kept". In the first that prompt is not in the list, so the
  // library has no records and the replacing way runs; in the second it is a record, and only
  // "new" would be added.
  const Case cases[] = {
      {"replacing a library without records", "[]"},
      {"adding to a library that holds records", R"([{"id":"kept"}])"},
  };
  for (const Case& c : cases) {
    TempBase temp;
    const service::CommandContext context{temp.provider()};
    // ASSERT_TRUE returns without a value when it fails, so this lambda has to return void.
    const auto run_ok_here = [&](std::string_view name, const std::string& args) {
      auto result = service::run_command(name, args, context);
      ASSERT_TRUE(result.ok()) << c.name << ": " << name << ": " << result.error();
    };
    run_ok_here("save_prompts", std::string(R"({"prompts":)") + c.stored_prompts + "}");
    // These bytes read "AAA". The import sends "BBB" for the same prompt and kind, which would
    // land in a file of the same name, so the content tells the old picture from the new one.
    run_ok_here("save_prompt_asset",
                R"({"promptId":"kept","kind":"image","dataUrl":"data:image/png;base64,QUFB"})");
    run_ok_here("save_preference", R"({"key":"sortBy","value":"oldest"})");
    // Comes after the seeding, because the trigger would refuse save_preference too. Its message
    // travels through the command unchanged and is the error expected below.
    exec_sql(temp.database(),
             "CREATE TRIGGER refuse BEFORE INSERT ON preferences "
             "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
    // Takes the same snapshot before and after the import. It holds file names but not their
    // bytes, which is why the picture's content is read separately at the end.
    const auto library = [&] {
      return std::vector<std::vector<std::string>>{
          query_rows(temp.database(), "SELECT id FROM prompts"),
          query_rows(temp.database(), "SELECT prompt_id, filename FROM prompt_assets"),
          query_rows(temp.database(), "SELECT key, value FROM preferences"),
          files_in(temp.app_dir() / "assets")};
    };
    const auto before = library();
    // The last step of both ways stores a preference the library has no value for.
    auto result =
        service::run_command("import_legacy_indexeddb", std::string(R"({"data":{"prompts":[
          {"id":"kept","image":"data:image/png;base64,QkJC"},
          {"id":"new","image":")") + kPng + R"("}],
        "preferences":{"lastBackup":"2024-05-01T00:00:00.000Z","sortBy":"newest"}}})",
                             context);
    EXPECT_EQ(result ? std::string(result->view()) : result.error(), "refused by test") << c.name;

    // No flag row may be left by the failed run, so the status still says that nothing was
    // imported.
    EXPECT_EQ(
        query_rows(temp.database(), "SELECT value FROM meta WHERE key = 'indexeddb_migrated'"),
        std::vector<std::string>{})
        << c.name;
    // The import also brings a picture for "new", so an equal file list shows that a file written
    // before the failure is gone again.
    EXPECT_EQ(library(), before) << c.name;
    EXPECT_EQ(read_file(temp.app_dir() / "assets" / "kept_image.png"), "AAA") << c.name;
  }
}

// The first start takes the browser store over whatever the database holds when its flag is
// missing: a library written with lumicrate-cmd before the window ever opened, say. Such a
// library is never replaced; an empty browser store (the reader always sends the sort order)
// changes nothing at all.
TEST_F(LegacyImportTest, ALibraryThatHoldsRecordsIsKeptAndOnlyAddedTo) {
  // A std::string, because the raw literals below are joined to it with + and two character
  // pointers cannot be added.
  const std::string png = kPng;
  // What every case starts from: prompts a and b (a with a picture and a history), a folder, a
  // template, and two preferences.
  const std::vector<std::pair<std::string, std::string>> kLibrary = {
      {"save_prompts", R"({"prompts":[{"id":"a","title":"A"},{"id":"b"}]})"},
      {"save_prompt_asset",
       R"({"promptId":"a","kind":"image","dataUrl":"data:image/png;base64,QUFB"})"},
      {"save_prompt_history", R"({"promptId":"a","history":[{"savedAt":"s1","title":"old A"}]})"},
      {"save_folders", R"({"folders":[{"id":"f1","name":"F"}]})"},
      {"save_templates", R"({"templates":[{"id":"t1"}]})"},
      {"save_preference", R"({"key":"sortBy","value":"oldest"})"},
      {"save_preference", R"({"key":"lastBackup","value":"2024-01-01T00:00:00.000Z"})"},
  };
  // What the commands of kLibrary leave in the tables, written as the loop below collects rows:
  // table name, colon, then the columns joined by `|`. A change to kLibrary needs the matching
  // change here.
  const std::vector<std::string> kLibraryRows = {
      R"(prompts: a|{"id":"a","title":"A"})",
      R"(prompts: b|{"id":"b"})",
      "prompt_assets: a|image|a_image.png",
      R"(prompt_history: a|s1|{"savedAt":"s1","title":"old A"})",
      R"(folders: f1|{"id":"f1","name":"F"})",
      R"(templates: t1|{"id":"t1"})",
      R"(preferences: sortBy|"oldest")",
      R"(preferences: lastBackup|"2024-01-01T00:00:00.000Z")",
  };
  // Appends to a copy of kLibraryRows, so each case starts from the full stored library and names
  // only its additions. Passing {} states that nothing changed.
  const auto with = [&](std::vector<std::string> added) {
    std::vector<std::string> rows = kLibraryRows;
    rows.insert(rows.end(), added.begin(), added.end());
    return rows;
  };
  struct Case {
    const char* name;
    // The commands run in this order before the import. A folder alone already makes a library
    // with records: in the fifth case f1 keeps its stored form and does not gain the name sent. In
    // the sixth, "c" has a startFrame and a history s0 but no prompt row; adding "c" clears both,
    // leaving its own image and s2.
    std::vector<std::pair<std::string, std::string>> library;
    // The first three cases count as an empty browser store, since neither preferences nor
    // histories with empty lists are content. Nothing is taken from them: `theme` is not added
    // although the library has no value for it, and `sortBy` is not stored even in an empty
    // library.
    std::string data;
    std::vector<std::string> rows;   // in any order
    std::vector<std::string> order;  // prompt ids, then folder ids, as the library loads them
    std::vector<std::string> files;  // in the assets folder
  };
  // In the fourth case "a" exists, so its new title, picture and history s9 are all ignored. The
  // first "c" is added with its picture and history, and the second is skipped. "d" loses its null
  // startFrame and keeps its endFrame. The record without an id and the plain text are passed
  // over, and the history of "z" is dropped because no such prompt is added. `sortBy` keeps
  // "oldest", while `theme` is new and comes in.
  const Case cases[] = {
      {"an empty browser store over a library",
       kLibrary,
       R"({"prompts":[],"folders":[],"templates":[],"stylePresets":[],
           "preferences":{"sortBy":"newest"},"histories":{}})",
       with({}),
       {"a", "b", "f1"},
       {"a_image.png"}},
      {"an empty browser store, histories of empty lists only, over a library",
       kLibrary,
       R"({"prompts":[],"histories":{"a":[],"z":[]},"preferences":{"theme":"dark"}})",
       with({}),
       {"a", "b", "f1"},
       {"a_image.png"}},
      {"an empty browser store over an empty library",
       {},
       R"({"prompts":[],"preferences":{"sortBy":"newest"}})",
       {},
       {},
       {}},
      {"a browser store over a library: only records of new ids are added, first one wins",
       kLibrary,
       R"({"prompts":[{"id":"a","title":"changed","image":")" + png + R"("},
                      {"id":"c","title":"C","image":")" +
           png + R"("},
                      {"id":"c","title":"second c"},
                      {"id":"d","type":"video","startFrame":null,"endFrame":")" +
           png + R"("},
                      {"title":"no id"},"text"],
           "folders":[{"id":"f1","name":"changed"},{"id":"f2"},{"id":"f2","name":"again"}],
           "templates":[{"id":"t2"}],
           "stylePresets":[{"id":"s1"}],
           "preferences":{"sortBy":"newest","theme":"dark"},
           "histories":{"a":[{"savedAt":"s9","title":"store's A"}],
                        "c":[{"savedAt":"s2","title":"older C"}],
                        "z":[{"savedAt":"s3"}]}})",
       with({R"(prompts: c|{"id":"c","title":"C"})", R"(prompts: d|{"id":"d","type":"video"})",
             "prompt_assets: c|image|c_image.png", "prompt_assets: d|endFrame|d_endFrame.png",
             R"(prompt_history: c|s2|{"savedAt":"s2","title":"older C"})",
             R"(folders: f2|{"id":"f2"})", R"(templates: t2|{"id":"t2"})",
             R"(style_presets: s1|{"id":"s1"})", R"(preferences: theme|"dark")"}),
       {"a", "b", "c", "d", "f1", "f2"},
       {"a_image.png", "c_image.png", "d_endFrame.png"}},
      {"a library of a folder alone is added to",
       {{"save_folders", R"({"folders":[{"id":"f1"}]})"}},
       R"({"prompts":[{"id":"p"}],"folders":[{"id":"f1","name":"changed"}]})",
       {R"(folders: f1|{"id":"f1"})", R"(prompts: p|{"id":"p"})"},
       {"p", "f1"},
       {}},
      {"a prompt added over what an earlier one of its id left comes with its own pictures",
       {{"save_prompts", R"({"prompts":[{"id":"a"}]})"},
        {"save_prompt_asset",
         R"({"promptId":"c","kind":"startFrame","dataUrl":"data:image/png;base64,QUFB"})"},
        {"save_prompt_history", R"({"promptId":"c","history":[{"savedAt":"s0"}]})"}},
       R"({"prompts":[{"id":"c","image":")" + png + R"("}],
           "histories":{"c":[{"savedAt":"s2"}]}})",
       {R"(prompts: a|{"id":"a"})", R"(prompts: c|{"id":"c"})",
        "prompt_assets: c|image|c_image.png", R"(prompt_history: c|s2|{"savedAt":"s2"})"},
       {"a", "c"},
       {"c_image.png"}},
  };
  for (const Case& c : cases) {
    TempBase temp;
    const service::CommandContext context{temp.provider()};
    for (const auto& [name, args] : c.library) {
      auto result = service::run_command(name, args, context);
      ASSERT_TRUE(result.ok()) << c.name << ": " << name << ": " << result.error();
    }
    // The import has to succeed in every case, also where it finds nothing to take.
    auto imported =
        service::run_command("import_legacy_indexeddb", R"({"data":)" + c.data + "}", context);
    ASSERT_TRUE(imported.ok()) << c.name << ": " << imported.error();

    std::vector<std::string> rows;
    // These four tables share the columns id and json, so one statement serves them all; the other
    // three need their own column lists.
    for (const char* table : {"prompts", "folders", "templates", "style_presets"}) {
      for (const std::string& row : query_rows(
               temp.database(), std::string("SELECT id, json FROM ") + table + " ORDER BY rowid")) {
        rows.push_back(std::string(table) + ": " + row);
      }
    }
    // Each std::pair deduces two character pointers from its literals. The braced list needs this
    // common type, whatever the lengths of the texts.
    for (const auto& [table, sql] :
         {std::pair{"prompt_assets", "SELECT prompt_id, kind, filename FROM prompt_assets"},
          std::pair{"prompt_history", "SELECT prompt_id, saved_at, json FROM prompt_history"},
          std::pair{"preferences", "SELECT key, value FROM preferences"}}) {
      for (const std::string& row : query_rows(temp.database(), sql)) {
        rows.push_back(std::string(table) + ": " + row);
      }
    }
    // The case is const, so its rows are copied before sorting. Sorting both sides leaves the
    // order out of this comparison; `order` checks it further down.
    std::vector<std::string> expected = c.rows;
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected) << c.name;
    // The flag is set even when no row changed, so an empty browser store also counts as imported.
    EXPECT_EQ(
        query_rows(temp.database(), "SELECT value FROM meta WHERE key = 'indexeddb_migrated'"),
        std::vector<std::string>{"true"})
        << c.name;

    // Stored records keep their place; added ones follow in the order of the browser store.
    const auto library = storage::Json::parse(
        std::string(service::run_command("load_app_data", "{}", context).value().view()));
    // Prompt ids and folder ids go into one list, so the fourth case reads a, b, c, d, f1, f2.
    std::vector<std::string> order;
    for (const char* list : {"prompts", "folders"}) {
      for (const auto& record : library[list]) order.push_back(record["id"]);
    }
    EXPECT_EQ(order, c.order) << c.name;
    EXPECT_EQ(files_in(temp.app_dir() / "assets"), c.files) << c.name;
    // Cases without a picture for "a" skip this. In the fourth case the browser store sends
    // another picture for "a", and the stored bytes have to survive it.
    if (fs::exists(temp.app_dir() / "assets" / "a_image.png")) {
      EXPECT_EQ(read_file(temp.app_dir() / "assets" / "a_image.png"), "AAA") << c.name;
    }
  }
}

}  // namespace
}  // namespace lumicrate::testing
