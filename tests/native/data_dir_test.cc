/*
 * Runs storage commands against temporary directories and checks what they leave on disk: a fresh
 * set of tables, a one-time copy of an older installation's database and assets, or an error
 * string. Tests lay out the old and new directories first, issue a command, then read rows and
 * files back directly. The order matters, because the copy happens only when the app directory
 * holds no database as a command starts. A second command in the same test therefore shows what
 * the first one made permanent.
 */
#include "storage/data_dir.h"

#include <gtest/gtest.h>

#include "storage/database.h"
#include "test_support.h"

namespace lumicrate::testing {
namespace {

// Listed in creation order, which is how table_names returns them; reordering the entries breaks
// the fresh installation test.
constexpr const char* kTables[] = {"meta",      "prompts",       "prompt_assets",  "folders",
                                   "templates", "style_presets", "prompt_history", "preferences"};

// Sorting by rowid gives creation order as long as no table was dropped. The type filter leaves
// out the indexes SQLite adds by itself for the TEXT primary keys.
std::vector<std::string> table_names(const fs::path& database) {
  return query_rows(database, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
}

// An earlier installation's database with one prompt row and nothing else of ours.
void make_old_database(const fs::path& dir) {
  // SQLite creates a missing database file but not its parent directory.
  fs::create_directories(dir);
  exec_sql(dir / storage::kDatabaseFileName,
           "CREATE TABLE prompts (id TEXT PRIMARY KEY, json TEXT NOT NULL, updated_at TEXT);"
           R"(INSERT INTO prompts VALUES ('p1', '{"id":"p1","title":"Old"}', NULL);)");
}

// Each row comes back as one string with its columns joined by '|', for example
// "identifier_migrated_from|com.quillbin.app".
std::vector<std::string> meta_rows(const TempBase& temp) {
  return query_rows(temp.database(), "SELECT key, value FROM meta");
}

class DataDirTest : public StorageTest {};

TEST_F(DataDirTest, FreshInstallationGetsEightEmptyTablesOnTheFirstCommand) {
  // Nothing may exist beforehand, or the checks below would not show that the command itself
  // created the directory.
  EXPECT_FALSE(fs::exists(temp_.app_dir()));
  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":false})");
  EXPECT_TRUE(fs::is_directory(temp_.app_dir() / "assets"));
  EXPECT_EQ(table_names(temp_.database()),
            std::vector<std::string>(std::begin(kTables), std::end(kTables)));
  EXPECT_TRUE(meta_rows(temp_).empty());
  EXPECT_FALSE(fs::exists(temp_.old_dir())) << "the old directory is only ever read";
}

TEST_F(DataDirTest, OldInstallationIsCopiedOnceWithItsWholeAssetTree) {
  make_old_database(temp_.old_dir());
  write_file(temp_.old_dir() / "assets" / "p1_image.png", "png bytes");
  write_file(temp_.old_dir() / "assets" / "nested" / "deeper" / "frame.webp", "webp bytes");
  // This file lies beside the old database, not under assets, so it shows that the copy does not
  // take the whole directory.
  write_file(temp_.old_dir() / "quillbin.sqlite-journal", "not copied");

  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":false})");
  EXPECT_EQ(read_file(temp_.app_dir() / "assets" / "p1_image.png"), "png bytes");
  EXPECT_EQ(read_file(temp_.app_dir() / "assets" / "nested" / "deeper" / "frame.webp"),
            "webp bytes");
  EXPECT_FALSE(fs::exists(temp_.app_dir() / "quillbin.sqlite-journal"));
  EXPECT_EQ(meta_rows(temp_),
            std::vector<std::string>{"identifier_migrated_from|com.quillbin.app"});
  // The copied database gained the missing tables and kept its rows.
  EXPECT_EQ(table_names(temp_.database()).size(), 8u);
  EXPECT_EQ(query_rows(temp_.database(), "SELECT id FROM prompts"), std::vector<std::string>{"p1"});

  // Later commands neither copy again nor rewrite the meta row.
  exec_sql(temp_.database(), "DELETE FROM meta");
  // With the meta row gone and a new file in the old directory, a second copy would show up as
  // either a restored row or a copied later.png. The presence of the database alone has to prevent
  // it.
  write_file(temp_.old_dir() / "assets" / "later.png", "later");
  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":false})");
  EXPECT_TRUE(meta_rows(temp_).empty());
  EXPECT_FALSE(fs::exists(temp_.app_dir() / "assets" / "later.png"));
}

TEST_F(DataDirTest, OldDatabaseWithoutAssetsGetsAnEmptyAssetsFolder) {
  make_old_database(temp_.old_dir());
  run_ok("load_app_data");
  EXPECT_TRUE(fs::is_directory(temp_.app_dir() / "assets"));
  EXPECT_TRUE(fs::is_empty(temp_.app_dir() / "assets"));
}

TEST_F(DataDirTest, PresentDatabaseIgnoresTheOldDirectory) {
  // This first command creates an empty database, so the old installation that appears afterwards
  // comes too late to be copied.
  run_ok("get_migration_status");
  make_old_database(temp_.old_dir());
  write_file(temp_.old_dir() / "assets" / "x.png", "x");
  run_ok("get_migration_status");
  EXPECT_TRUE(query_rows(temp_.database(), "SELECT id FROM prompts").empty());
  EXPECT_FALSE(fs::exists(temp_.app_dir() / "assets" / "x.png"));
  EXPECT_TRUE(meta_rows(temp_).empty());
}

TEST_F(DataDirTest, CopyIntoExistingAssetsReplacesSameNamesAndKeepsOthers) {
  // The app directory and its assets exist here, but no database does, so the copy still runs.
  // Both trees are merged: the old file wins for shared.png, and mine.png stays untouched.
  write_file(temp_.app_dir() / "assets" / "shared.png", "new install");
  write_file(temp_.app_dir() / "assets" / "mine.png", "mine");
  make_old_database(temp_.old_dir());
  write_file(temp_.old_dir() / "assets" / "shared.png", "old install");
  run_ok("get_migration_status");
  EXPECT_EQ(read_file(temp_.app_dir() / "assets" / "shared.png"), "old install");
  EXPECT_EQ(read_file(temp_.app_dir() / "assets" / "mine.png"), "mine");
}

TEST_F(DataDirTest, PartialAssetCopyFailureKeepsTheDatabaseAndNeverRetries) {
  make_old_database(temp_.old_dir());
  write_file(temp_.old_dir() / "assets" / "good.png", "good");
  // The link's target does not exist, so the entry is found in the directory but opening it fails
  // with "No such file or directory".
  fs::create_symlink(temp_.old_dir() / "missing.png", temp_.old_dir() / "assets" / "broken.png");

  const std::string error = run_error("get_migration_status");
  const fs::path source = temp_.old_dir() / "assets" / "broken.png";
  const fs::path target = temp_.app_dir() / "assets" / "broken.png";
  EXPECT_EQ(error,
            "copied SQLite database from old identifier, but failed to copy assets: "
            "failed to copy asset from '" +
                source.string() + "' to '" + target.string() + "': No such file or directory");
  // The database is copied before the assets, so it is already in place when the asset copy fails.
  EXPECT_TRUE(fs::exists(temp_.database()));

  // The database now counts as present: the next command succeeds without the meta row.
  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":false})");
  EXPECT_TRUE(meta_rows(temp_).empty());
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(DataDirTest, FailuresReturnTheirMessagesAndTheNextCommandTriesAgain) {
  // The app data directory is blocked by a file: it cannot be created for the copy.
  make_old_database(temp_.old_dir());
  // A plain file at the directory's path makes its creation fail. Since an old database is waiting
  // to be copied, the error carries the copy step's longer message.
  write_file(temp_.app_dir(), "in the way");
  EXPECT_EQ(run_error("get_migration_status"), "failed to create new app data directory '" +
                                                   temp_.app_dir().string() + "': Not a directory");

  fs::remove(temp_.app_dir());
  // Without an old installation there is nothing to copy, so the next failure comes from the
  // ordinary setup of the assets folder and has only the bare system message.
  fs::remove_all(temp_.old_dir());
  write_file(temp_.app_dir() / "assets", "in the way");
  EXPECT_EQ(run_error("get_migration_status"), "Not a directory");

  // Removing the blocking file is enough to recover, as the earlier failures left no state that
  // stops a later command.
  fs::remove(temp_.app_dir() / "assets");
  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":false})");
}

TEST_F(DataDirTest, HostFailureToNameTheDirectoryIsPassedOn) {
  // The context supplies the directory through a callable, so a failure there ends the command
  // before any path is known.
  const service::CommandContext broken{
      []() -> storage::Result<fs::path> { return storage::fail("no home folder"); }};
  auto result = service::run_command("load_app_data", "{}", broken);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no home folder");
}

TEST_F(DataDirTest, CorruptDatabaseFileFailsWithSqlitesMessage) {
  // These bytes lack the SQLite header, which is only checked when the file is first read, not
  // when it is opened.
  write_file(temp_.database(), std::string(4096, 'x'));
  EXPECT_EQ(run_error("load_app_data"), "file is not a database");
}

}  // namespace
}  // namespace lumicrate::testing
