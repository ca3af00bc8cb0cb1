#include "storage/kept_connections.h"

#include <gtest/gtest.h>

#include "storage/database.h"
#include "test_support.h"

namespace lumicrate::testing {
namespace {

class KeptConnectionsTest : public StorageTest {
 protected:
  sqlite3* opened() {
    auto db = storage::open_database(temp_.provider());
    EXPECT_TRUE(db.ok()) << db.error();
    return db.ok() ? db->get() : nullptr;
  }
};

TEST_F(KeptConnectionsTest, CommandsOnTheThreadShareOneConnection) {
  sqlite3* first = nullptr;
  {
    const storage::KeptConnections kept;
    first = opened();
    run_ok("save_preference", R"({"key":"k","value":1})");
    EXPECT_EQ(opened(), first);
    EXPECT_NE(run_ok("load_app_data").find(R"("k":1)"), std::string::npos);
  }
  // Without a scope every open is a connection of its own again; the kept one closed with it.
  auto a = storage::open_database(temp_.provider());
  auto b = storage::open_database(temp_.provider());
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->get(), b->get());
}

// A library removed or replaced by hand while the window runs is created or opened afresh, as
// when every command opened its own connection: nothing goes on being written into a file that
// no longer has a name.
TEST_F(KeptConnectionsTest, ALibraryRemovedOrReplacedByHandIsOpenedAgain) {
  struct Case {
    const char* what;
    void (*change)(const TempBase&);
  };
  const Case cases[] = {
      {"data folder removed", [](const TempBase& t) { fs::remove_all(t.app_dir()); }},
      {"database replaced",
       [](const TempBase& t) {
         fs::copy_file(t.database(), t.base() / "copy.sqlite");
         fs::rename(t.base() / "copy.sqlite", t.database());
       }},
      {"assets folder removed",
       [](const TempBase& t) { fs::remove_all(t.app_dir() / storage::kPicturesDirName); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(temp_.app_dir());
    const storage::KeptConnections kept;
    run_ok("save_preference", R"({"key":"before","value":1})");
    c.change(temp_);
    run_ok("save_preference", R"({"key":"after","value":2})");
    EXPECT_EQ(query_rows(temp_.database(), "SELECT key FROM preferences WHERE key = 'after'"),
              std::vector<std::string>{"after"});
    EXPECT_TRUE(fs::is_directory(temp_.app_dir() / storage::kPicturesDirName));
  }
}

TEST_F(KeptConnectionsTest, ACallInsideATransactionGetsAConnectionOfItsOwn) {
  const storage::KeptConnections kept;
  auto outer = storage::open_database(temp_.provider());
  ASSERT_TRUE(outer.ok()) << outer.error();
  {
    auto transaction = storage::Transaction::begin_read(*outer);
    ASSERT_TRUE(transaction.ok()) << transaction.error();
    // Reading a row makes the read transaction real; the inner connection must not end it.
    ASSERT_TRUE(outer->execute_script("SELECT count(*) FROM prompts").ok());
    EXPECT_NE(opened(), outer->get());
  }
  EXPECT_EQ(opened(), outer->get());
}

}  // namespace
}  // namespace lumicrate::testing
