/*
 * Gives the native tests a throwaway folder tree, file and SQLite helpers, a second process that
 * holds a database lock, and wrappers that run a command and check its outcome. A `StorageTest`
 * owns one `TempBase`, and each command it runs gets its directory from that object's provider.
 * The SQL helpers open the database file on their own connection and close it before returning, so
 * they see only what has been committed. Most checks here are non-fatal: a helper records the
 * failure and still returns a value.
 */
#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <thread>

namespace lumicrate::testing {

TempBase::TempBase() {
  std::random_device seed;
  base_ = fs::temp_directory_path() /
          ("lumicrate-test-" + std::to_string(seed()) + "-" + std::to_string(seed()));
  fs::create_directories(base_);
}

TempBase::~TempBase() {
  std::error_code ec;
  // Tests may make folders unreadable; give them back before removing.
  for (auto it = fs::recursive_directory_iterator(base_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Adding the owner bits to a folder before `increment` lets the walk descend into it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(base_, ec);
}

storage::AppDataDirProvider TempBase::provider() const {
  // The lambda keeps its own copy of the path, so it does not depend on this object's lifetime. It
  // creates nothing, which lets tests check that a folder is still absent.
  const fs::path dir = app_dir();
  return [dir]() -> storage::Result<fs::path> { return dir; };
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // A fatal assertion in a helper leaves only the helper; the calling test carries on.
  ASSERT_TRUE(out.good()) << path;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  // Directory iteration has no defined order, so sorting is what lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
// SQLite usually hands back a handle even when opening fails, and it must still be closed; the
// owning pointer does that on every path.
Db open_raw(const fs::path& database) {
  sqlite3* db = nullptr;
  sqlite3_open(database.c_str(), &db);
  return Db(db, &sqlite3_close);
}
}  // namespace

void exec_sql(const fs::path& database, const std::string& sql) {
  Db db = open_raw(database);
  char* error = nullptr;
  const int rc = sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "") << " in " << sql;
  sqlite3_free(error);
}

std::vector<std::string> query_rows(const fs::path& database, const std::string& sql) {
  Db db = open_raw(database);
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db.get());
  // `stmt` stays null when preparing fails, so the loop is skipped and finalizing null does
  // nothing.
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i > 0) row += '|';
      const auto* text = sqlite3_column_text(stmt, i);
      // The text pointer is valid only until the next step, so it is copied into `row` now. A row
      // of 1, NULL and a reads "1|NULL|a".
      row += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

// The constructor blocks on the pipe until the child reports, so the lock is already held when it
// returns.
LockingProcess::LockingProcess(const fs::path& database, std::chrono::milliseconds hold) {
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    // The child opens its own connection after the fork, because a SQLite connection must not be
    // carried across one.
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

LockingProcess::~LockingProcess() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string StorageTest::run_ok(std::string_view name, std::string_view args) {
  auto result = run(name, args);
  EXPECT_TRUE(result.ok()) << name << " failed: " << (result.ok() ? "" : result.error());
  return result.ok() ? std::string(result->view()) : std::string();
}

std::string StorageTest::run_error(std::string_view name, std::string_view args) {
  auto result = run(name, args);
  EXPECT_FALSE(result.ok()) << name << " succeeded: " << (result.ok() ? result->view() : "");
  return result.ok() ? std::string() : result.error();
}

// What a gzip reader (the page's DecompressionStream) gets back from the member.
std::string gunzip(const std::string& member) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out;
  char buffer[4096];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  stream.avail_in = static_cast<uInt>(member.size());
  int status = Z_OK;
  // Each pass reuses the 4096-byte buffer: 10000 bytes come out as 4096, 4096 and 1808. Input that
  // is cut short ends the loop with an error status, not Z_STREAM_END.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0U);  // one member, nothing after it
  inflateEnd(&stream);
  return out;
}

}  // namespace lumicrate::testing
