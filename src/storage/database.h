#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "storage/app_paths.h"
#include "storage/data_dir.h"
#include "storage/result.h"

namespace lumicrate::storage {

// Closes the handle it owns; a borrowed handle (a thread's kept connection) stays open.
struct CloseDb {
  bool owns = true;
  void operator()(sqlite3* db) const {
    if (owns) sqlite3_close_v2(db);
  }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

// The message SQLite gives for the last failure on this connection.
std::string sqlite_message(sqlite3* db);

// A prepared statement that is finalized with its owner. Text binds are copied by SQLite.
class Statement {
 public:
  Statement() = default;
  sqlite3_stmt* get() const { return stmt_.get(); }

  Statement& bind(int index, std::string_view text);
  Statement& bind_null(int index);

  // SQLITE_ROW, SQLITE_DONE or an error code; the message comes from the connection.
  int step() { return sqlite3_step(stmt_.get()); }
  void reset() {
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
  }

  int column_type(int column) const { return sqlite3_column_type(stmt_.get(), column); }
  // The column as text (NULL reads as empty); valid until the next step or reset.
  std::string_view column_text(int column) const;

 private:
  friend class Connection;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> stmt_;
};

// One database connection: its own, opened at the start of a command and closed at its end, or
// a thread's kept connection borrowed for the command (see KeptConnections).
class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  static Connection borrowed(sqlite3* db) { return Connection(db, CloseDb{.owns = false}); }
  sqlite3* get() const { return db_.get(); }
  // Hands the handle over; the connection is then empty.
  sqlite3* release() { return db_.release(); }

  Result<Statement> prepare(std::string_view sql) const;
  Result<> execute_script(const char* sql) const;
  std::string message() const { return sqlite_message(db_.get()); }
  // Rows the last INSERT, UPDATE or DELETE changed.
  int changes() const { return sqlite3_changes(db_.get()); }

 private:
  Connection(sqlite3* db, CloseDb close) : db_(db, close) {}
  std::unique_ptr<sqlite3, CloseDb> db_;
};

// Rolls back in its destructor unless commit() succeeded. Begins IMMEDIATE: a deferred
// transaction whose first statement writes fails at once when another process holds the lock,
// while taking the write lock up front honours the busy wait.
class Transaction {
 public:
  static Result<Transaction> begin(const Connection& db);
  // A read of many statements: it sees the library as of one moment, and takes the database's
  // lock once instead of for every statement.
  static Result<Transaction> begin_read(const Connection& db);
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Result<> commit();

 private:
  explicit Transaction(const Connection* db) : db_(db) {}
  const Connection* db_;
};

// Busy wait applied to every connection: a statement that finds the database locked by another
// connection retries this long before it fails.
inline constexpr int kBusyTimeoutMs = 5000;

// Resolves the app data directory (with the one-time copy), opens or creates the database,
// applies the busy timeout, runs the schema script and records a copy from the old identifier.
// On a thread that keeps its connections (KeptConnections), all of that is done once and the
// kept connection is lent out from then on.
Result<Connection> open_database(const AppDataDirProvider& provider);

// What open_database does once the data directory is resolved: always a new connection.
Result<Connection> open_resolved_database(const ResolvedDataDir& resolved);

}  // namespace lumicrate::storage
