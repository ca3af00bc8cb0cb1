#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "service/command_table.h"
#include "storage/constants.h"

namespace lumicrate::testing {

namespace fs = std::filesystem;

// A fresh per-user base folder: the app data directory and the old identifier's directory are
// both inside it, as siblings.
class TempBase {
 public:
  TempBase();
  ~TempBase();
  TempBase(const TempBase&) = delete;
  TempBase& operator=(const TempBase&) = delete;

  const fs::path& base() const { return base_; }
  fs::path app_dir() const { return base_ / storage::kIdentifier; }
  fs::path old_dir() const { return base_ / storage::kOldIdentifier; }
  fs::path database() const { return app_dir() / storage::kDatabaseFileName; }
  storage::AppDataDirProvider provider() const;

 private:
  fs::path base_;
};

void write_file(const fs::path& path, const std::string& bytes);
std::string read_file(const fs::path& path);
// Every file under `folder`, hidden ones and those in subfolders included, as relative paths in
// name order.
std::vector<std::string> files_in(const fs::path& folder);

// What a gzip reader (the page's DecompressionStream) gets back from one gzip member.
std::string gunzip(const std::string& member);

// Runs SQL directly on a database file, outside the storage service; fails the test on error.
void exec_sql(const fs::path& database, const std::string& sql);
// The rows of a query, each row's columns joined with '|', NULL as "NULL".
std::vector<std::string> query_rows(const fs::path& database, const std::string& sql);

// Holds the write lock from a second process, as a second instance of the application would,
// for `hold`, then lets go; the destructor waits for it.
class LockingProcess {
 public:
  LockingProcess(const fs::path& database, std::chrono::milliseconds hold);
  ~LockingProcess();
  LockingProcess(const LockingProcess&) = delete;
  LockingProcess& operator=(const LockingProcess&) = delete;

 private:
  pid_t pid_ = -1;
};

class StorageTest : public ::testing::Test {
 protected:
  service::CommandContext context() const { return {temp_.provider()}; }
  storage::Result<storage::JsonOutput> run(std::string_view name, std::string_view args = "{}") {
    return service::run_command(name, args, context());
  }
  // The command's JSON result; fails the test when the command fails.
  std::string run_ok(std::string_view name, std::string_view args = "{}");
  // The command's rejection message; fails the test when the command succeeds.
  std::string run_error(std::string_view name, std::string_view args = "{}");

  TempBase temp_;
};

}  // namespace lumicrate::testing
