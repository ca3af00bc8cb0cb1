#include "storage/legacy_import.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

constexpr const char* kPng = "data:image/png;base64,iVBORw0KGgo=";

class LegacyImportTest : public StorageTest {
 protected:
  std::string import(const std::string& data) {
    auto result = run("import_legacy_indexeddb", R"({"data":)" + data + "}");
    return result ? std::string(result->view()) : "error: " + result.error();
  }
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

TEST_F(LegacyImportTest, ImportReplacesTheLibraryAndSetsTheFlagLast) {
  run_ok("save_prompts", R"({"prompts":[{"id":"before"}]})");
  run_ok("save_folders", R"({"folders":[{"id":"f-before"}]})");
  run_ok("save_preference", R"({"key":"unnamed","value":1})");
  exec_sql(temp_.database(), "INSERT INTO meta VALUES ('other', 'kept');");
  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":false})");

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
  EXPECT_EQ(
      rows("SELECT id, json, updated_at FROM prompts ORDER BY rowid"),
      (std::vector<std::string>{
          R"(img|{"id":"img","title":"I","updatedAt":"2024-01-01T00:00:00.000Z"}|2024-01-01T00:00:00.000Z)",
          R"(vid|{"id":"vid","type":"video"}|NULL)", R"(bad|{"id":"bad"}|NULL)"}));
  EXPECT_EQ(rows("SELECT prompt_id, kind, filename FROM prompt_assets ORDER BY rowid"),
            (std::vector<std::string>{"img|image|img_image.png", "vid|endFrame|vid_endFrame.png"}));
  EXPECT_EQ(rows("SELECT id FROM folders"), std::vector<std::string>{"f1"});
  EXPECT_TRUE(rows("SELECT id FROM templates").empty());
  EXPECT_EQ(
      rows("SELECT key, value FROM preferences ORDER BY rowid"),
      (std::vector<std::string>{R"(lastBackup|"2024-05-01T00:00:00.000Z")", R"(sortBy|"newest")"}));
  EXPECT_EQ(rows("SELECT key, value FROM meta ORDER BY key"),
            (std::vector<std::string>{"indexeddb_migrated|true", "other|kept"}));
  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":true})");

  const auto library = storage::Json::parse(run_ok("load_app_data"));
  EXPECT_EQ(library["prompts"][0]["image"], kPng);
  EXPECT_EQ(library["prompts"][1]["endFrame"], kPng);
  EXPECT_FALSE(library["prompts"][1].contains("startFrame"));
  EXPECT_EQ(library["histories"]["img"].size(), 2u);
  EXPECT_EQ(library["histories"]["img"][0]["savedAt"], "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(library["histories"]["img"][1]["v"], 1);

  // A second import replaces everything, the pictures' files included.
  EXPECT_EQ(import(R"({"prompts":[]})"), "null");
  for (const char* table : {"prompts", "prompt_assets", "prompt_history", "preferences", "folders",
                            "templates", "style_presets"}) {
    EXPECT_TRUE(rows(std::string("SELECT * FROM ") + table).empty()) << table;
  }
  EXPECT_EQ(files(), std::vector<std::string>{});
  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":true})");
}

// The import empties the tables before it fills them: a failure part-way must not leave them
// empty, nor leave its pictures behind or the library's pictures changed.
TEST_F(LegacyImportTest, AFailureLeavesTheLibraryAsItWas) {
  run_ok("save_prompts", R"({"prompts":[{"id":"kept"}]})");
  run_ok("save_prompt_asset",
         R"({"promptId":"kept","kind":"image","dataUrl":"data:image/png;base64,QUFB"})");
  run_ok("save_preference", R"({"key":"sortBy","value":"oldest"})");
  exec_sql(temp_.database(),
           "CREATE TRIGGER refuse BEFORE INSERT ON preferences "
           "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
  EXPECT_EQ(import(std::string(R"({"prompts":[
        {"id":"kept","image":"data:image/png;base64,QkJC"},
        {"id":"new","image":")") +
                   kPng + R"("}],
      "preferences":{"sortBy":"newest"}})"),
            "error: refused by test");

  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":false})");
  EXPECT_EQ(rows("SELECT id FROM prompts"), std::vector<std::string>{"kept"});
  EXPECT_EQ(rows("SELECT prompt_id, filename FROM prompt_assets"),
            std::vector<std::string>{"kept|kept_image.png"});
  EXPECT_EQ(rows("SELECT key, value FROM preferences"),
            std::vector<std::string>{R"(sortBy|"oldest")"});
  EXPECT_EQ(files(), std::vector<std::string>{"kept_image.png"});
  EXPECT_EQ(read_file(temp_.app_dir() / "assets" / "kept_image.png"), "AAA");
}

}  // namespace
}  // namespace lumicrate::testing
