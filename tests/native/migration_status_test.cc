/*
 * Checks how the import flag is read: as true for one exact text, as false for other values or no
 * row, and as an error when the database cannot answer. The failures are a lock held by a second
 * connection and a damaged page in the file.
 */
#include "storage/migration_status.h"

#include <gtest/gtest.h>

#include <fstream>

#include "storage/database.h"
#include "test_support.h"

namespace lumicrate::testing {
namespace {

class MigrationStatusTest : public StorageTest {};

TEST_F(MigrationStatusTest, OnlyTheExactTextTrueMeansImported) {
  EXPECT_EQ(run_ok("get_migration_status"), R"({"indexeddbMigrated":false})");  // no row
  const std::pair<const char*, const char*> cases[] = {
      {"true", R"({"indexeddbMigrated":true})"},
      {"yes", R"({"indexeddbMigrated":false})"},
      {"TRUE", R"({"indexeddbMigrated":false})"},
      {"", R"({"indexeddbMigrated":false})"},
  };
  for (const auto& [value, status] : cases) {
    // The first round adds the row and the later ones replace it, so one flag row is tested at a
    // time.
    exec_sql(temp_.database(), std::string("INSERT OR REPLACE INTO meta VALUES "
                                           "('indexeddb_migrated', '") +
                                   value + "')");
    EXPECT_EQ(run_ok("get_migration_status"), status) << value;
  }
}

// The status decides whether the page sends the import, which replaces the library: a query
// that fails must not read as "not imported".
TEST_F(MigrationStatusTest, ALockThatLandsAfterTheOpenIsAnError) {
  run_ok("save_prompts", R"({"prompts":[{"id":"kept"}]})");
  auto db = storage::open_database(temp_.provider());
  ASSERT_TRUE(db.ok()) << db.error();
  // Shortens the wait for a lock to 50 milliseconds, so the expected failure comes quickly.
  sqlite3_busy_timeout(db->get(), 50);

  auto other = storage::open_database(temp_.provider());
  ASSERT_TRUE(other.ok()) << other.error();
  // The first connection is already open here, so the lock meets the query and not the opening.
  ASSERT_TRUE(other->execute_script("BEGIN EXCLUSIVE").ok());
  auto migrated = storage::read_migration_flag(*db);
  ASSERT_FALSE(migrated.ok());
  EXPECT_EQ(migrated.error(), "database is locked");
  ASSERT_TRUE(other->execute_script("ROLLBACK").ok());

  // The same connection reads again once the lock is gone, so the error did not outlast its cause.
  ASSERT_TRUE(storage::read_migration_flag(*db).ok());
}

TEST_F(MigrationStatusTest, ADamagedMetaPageIsAnError) {
  run_ok("save_prompts", R"({"prompts":[{"id":"a"},{"id":"b"},{"id":"c"}]})");
  exec_sql(temp_.database(), "INSERT INTO meta VALUES ('indexeddb_migrated', 'true')");
  const int page_size = std::stoi(query_rows(temp_.database(), "PRAGMA page_size").at(0));
  const int meta_page = std::stoi(
      query_rows(temp_.database(), "SELECT rootpage FROM sqlite_master WHERE name = 'meta'").at(0));
  {
    std::fstream file(temp_.database(), std::ios::in | std::ios::out | std::ios::binary);
    // SQLite numbers pages from 1, so page n starts at (n - 1) * page_size: page 3 with pages of
    // 4096 bytes starts at byte 8192.
    file.seekp(static_cast<std::streamoff>(meta_page - 1) * page_size);
    const std::string garbage(page_size, '\xA5');
    file.write(garbage.data(), page_size);
    ASSERT_TRUE(file.good());
  }

  EXPECT_EQ(run_error("get_migration_status"), "database disk image is malformed");
  // Only the root page of meta was overwritten, so the prompts are still readable.
  EXPECT_EQ(query_rows(temp_.database(), "SELECT id FROM prompts ORDER BY rowid"),
            (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace lumicrate::testing
