/*
 * Wraps SQLite handles so that failures come back as Result values carrying the connection's
 * message. Opening goes through the thread's kept connections if there are any, and otherwise
 * resolves the data directory and sets up a new handle. A Transaction only points at its
 * Connection, which must therefore stay in place and outlive it.
 */
#include "storage/database.h"

#include "storage/constants.h"
#include "storage/data_dir.h"
#include "storage/kept_connections.h"

namespace lumicrate::storage {

std::string sqlite_message(sqlite3* db) {
  // SQLite leaves the handle null when it cannot allocate one, so there is no connection to ask.
  if (db == nullptr) return "out of memory";
  return sqlite3_errmsg(db);
}

// Indexes start at 1, while column numbers start at 0. A view whose data() is null binds SQL NULL,
// not an empty text.
Statement& Statement::bind(int index, std::string_view text) {
  sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::bind_null(int index) {
  sqlite3_bind_null(stmt_.get(), index);
  return *this;
}

std::string_view Statement::column_text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
  if (text == nullptr) return {};
  // The bytes are counted after the text is fetched, because fetching may convert the value and
  // change its length.
  return {text, static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column))};
}

Result<Statement> Connection::prepare(std::string_view sql) const {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(message());
  }
  return Statement(stmt);
}

Result<> Connection::execute_script(const char* sql) const {
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(message());
  return ok();
}

Result<Transaction> Transaction::begin(const Connection& db) {
  if (auto begun = db.execute_script("BEGIN IMMEDIATE"); !begun)
    return std::move(begun).take_error();
  return Transaction(&db);
}

// DEFERRED takes no lock yet: the moment the reads see is fixed by the first of them, not by
// BEGIN.
Result<Transaction> Transaction::begin_read(const Connection& db) {
  if (auto begun = db.execute_script("BEGIN DEFERRED"); !begun)
    return std::move(begun).take_error();
  return Transaction(&db);
}

Transaction::~Transaction() {
  // The pointer is null after a move or a successful commit, so one transaction is never ended
  // twice.
  if (db_ != nullptr) sqlite3_exec(db_->get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

Result<> Transaction::commit() {
  auto committed = db_->execute_script("COMMIT");
  // A COMMIT that fails, for example on a busy database, keeps the pointer, and the destructor
  // then rolls back. After a success, commit() must not be called again.
  if (committed) db_ = nullptr;
  return committed;
}

Result<Connection> open_database(const AppDataDirProvider& provider) {
  if (KeptConnections* kept = KeptConnections::of_this_thread()) return kept->connection(provider);
  auto resolved = resolve_app_data_dir(provider);
  if (!resolved) return std::move(resolved).take_error();
  return open_resolved_database(*resolved);
}

Result<Connection> open_resolved_database(const ResolvedDataDir& resolved) {
  const std::string file = (resolved.dir / kDatabaseFileName).string();
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(
      file.c_str(), &raw,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection connection(raw);  // owns the handle even when the open failed
  if (rc != SQLITE_OK) return fail(connection.message());
  // Set before the schema script, so that its statements already wait for a lock held elsewhere.
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);

  if (auto schema = connection.execute_script(kSchemaScript); !schema) {
    return std::move(schema).take_error();
  }
  // Needs the meta table, hence after the schema script.
  if (resolved.copied_from_old_identifier) {
    auto insert = connection.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
    if (!insert) return std::move(insert).take_error();
    insert->bind(1, kMetaIdentifierMigratedFrom).bind(2, kOldIdentifier);
    if (insert->step() != SQLITE_DONE) return fail(connection.message());
  }
  return connection;
}

}  // namespace lumicrate::storage
