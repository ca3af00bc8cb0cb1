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
  EXPECT_EQ(query_rows(temp_.database(), "SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
            expected);
  EXPECT_EQ(query_rows(temp_.database(), "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
}

TEST_F(DatabaseTest, ExistingTablesKeepTheirRowsWhenAMissingOneIsAdded) {
  fs::create_directories(temp_.app_dir());
  exec_sql(temp_.database(),
           "CREATE TABLE folders (id TEXT PRIMARY KEY, json TEXT NOT NULL);"
           R"(INSERT INTO folders VALUES ('f', '{"id":"f"}');)");
  EXPECT_EQ(run_ok("load_app_data"),
            R"({"prompts":[],"folders":[{"id":"f"}],"templates":[],"stylePresets":[],)"
            R"("preferences":{},"histories":{}})");
}

// Holds the write lock from a second process, as a second instance of the application would,
// for `hold`, then lets go.
class LockingProcess {
 public:
  LockingProcess(const fs::path& database, std::chrono::milliseconds hold) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      sqlite3* db = nullptr;
      sqlite3_open(database.c_str(), &db);
      const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      const char locked = rc == SQLITE_OK ? 'y' : 'n';
      (void)!::write(ready[1], &locked, 1);
      std::this_thread::sleep_for(hold);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      ::_exit(0);
    }
    ::close(ready[1]);
    char locked = 'n';
    EXPECT_EQ(::read(ready[0], &locked, 1), 1);
    EXPECT_EQ(locked, 'y') << "the second process could not take the lock";
    ::close(ready[0]);
  }
  ~LockingProcess() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(DatabaseTest, AWriteWaitsForAnotherProcesssLock) {
  run_ok("get_migration_status");
  LockingProcess other(temp_.database(), std::chrono::milliseconds(800));
  // Every list command starts by writing; each must wait rather than fail at once.
  EXPECT_EQ(run_ok("save_prompts", R"({"prompts":[{"id":"a"}]})"), "null");
  EXPECT_EQ(query_rows(temp_.database(), "SELECT id FROM prompts"), std::vector<std::string>{"a"});
}

TEST_F(DatabaseTest, AWriteGivesUpAfterTheBusyTimeout) {
  run_ok("get_migration_status");
  LockingProcess other(temp_.database(), std::chrono::milliseconds(6500));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_error("save_prompts", R"({"prompts":[]})"), "database is locked");
  // It waited rather than failing at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
}

}  // namespace
}  // namespace lumicrate::testing
