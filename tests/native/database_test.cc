/*
 * Checks the database as it is stored: the exact schema, the adding of missing tables, and how a
 * write behaves while another process holds a lock. Results are mostly read back with separate
 * queries rather than taken from the command's reply. The locking tests run a harmless command
 * first, so the file and its tables exist before the lock is taken.
 */
#include "storage/database.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "test_support.h"

namespace lumicrate::testing {
namespace {

class DatabaseTest : public StorageTest {};

TEST_F(DatabaseTest, SchemaIsExactlyTheStoredFormat) {
  auto db = storage::open_database(temp_.provider());
  ASSERT_TRUE(db.ok()) << db.error();
  // SQLite keeps the text of each CREATE TABLE statement, so even a change of spacing or column
  // order fails this comparison.
  const std::vector<std::string> expected = {
      "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
      "CREATE TABLE prompts (id TEXT PRIMARY KEY, json TEXT NOT NULL, updated_at TEXT)",
      "CREATE TABLE prompt_assets (prompt_id TEXT NOT NULL, kind TEXT NOT NULL, filename TEXT NOT "
      "NULL, mime_type TEXT NOT NULL, PRIMARY KEY(prompt_id, kind))",
      "CREATE TABLE folders (id TEXT PRIMARY KEY, json TEXT NOT NULL)",
      "CREATE TABLE templates (id TEXT PRIMARY KEY, json TEXT NOT NULL)",
      "CREATE TABLE style_presets (id TEXT PRIMARY KEY, json TEXT NOT NULL)",
      "CREATE TABLE prompt_history (prompt_id TEXT NOT NULL, saved_at TEXT NOT NULL, json TEXT NOT "
      "NULL, PRIMARY KEY(prompt_id, saved_at))",
      "CREATE TABLE preferences (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
  };
  EXPECT_EQ(query_rows(temp_.database(),
                       "SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
            expected);
  // WAL mode would be recorded in the file and seen by this new connection.
  EXPECT_EQ(query_rows(temp_.database(), "PRAGMA journal_mode"),
            std::vector<std::string>{"delete"});
}

TEST_F(DatabaseTest, ExistingTablesKeepTheirRowsWhenAMissingOneIsAdded) {
  fs::create_directories(temp_.app_dir());
  exec_sql(temp_.database(),
           "CREATE TABLE folders (id TEXT PRIMARY KEY, json TEXT NOT NULL);"
           R"(INSERT INTO folders VALUES ('f', '{"id":"f"}');)");
  // The stored json appears as an object, not as a quoted string, and the tables that were missing
  // read as empty.
  EXPECT_EQ(run_ok("load_app_data"),
            R"({"prompts":[],"folders":[{"id":"f"}],"templates":[],"stylePresets":[],)"
            R"("preferences":{},"histories":{}})");
}

TEST_F(DatabaseTest, AWriteWaitsForAnotherProcesssLock) {
  run_ok("get_migration_status");
  LockingProcess other(temp_.database(), std::chrono::milliseconds(800));
  // Every list command starts by writing; each must wait rather than fail at once.
  EXPECT_EQ(run_ok("save_prompts", R"({"prompts":[{"id":"a"}]})"), "null");
  EXPECT_EQ(query_rows(temp_.database(), "SELECT id FROM prompts"), std::vector<std::string>{"a"});
}

TEST_F(DatabaseTest, AWriteGivesUpAfterTheBusyTimeout) {
  run_ok("get_migration_status");
  // The lock must outlast the write's wait, or the save would succeed. The clock starts once the
  // helper is constructed, so its startup is not counted.
  LockingProcess other(temp_.database(), std::chrono::milliseconds(6500));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_error("save_prompts", R"({"prompts":[]})"), "database is locked");
  // It waited rather than failing at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
}

}  // namespace
}  // namespace lumicrate::testing
