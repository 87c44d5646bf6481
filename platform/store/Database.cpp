/*
 * Opens SQLite files. When a file fails to open, fails the check or fails to take the schema, it
 * is renamed aside and a new file is made in its place. open() calls openChecked() at most twice.
 * Statement wraps each prepared statement so finalization follows its scope.
 */
#include "platform/store/Database.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/base/Logger.h"

namespace store {

namespace {

constexpr base::Logger kLog("store/sqlite");

// quick_check answers a single row "ok" when it finds nothing wrong, and rows describing problems
// otherwise.
bool quickCheckPasses(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) return false;
  Statement check(stmt);
  return check.step() == Statement::Step::Row && check.columnText(0) == "ok";
}

}  // namespace

sqlite3* Database::openChecked(const std::string& path, const std::string& schema) {
  sqlite3* db = nullptr;
  // NOMUTEX leaves serialising the use of this connection to its caller.
  const int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK && quickCheckPasses(db) &&
      sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
    return db;
  // sqlite3_open_v2 leaves db null only when it could not allocate the connection, and
  // sqlite3_close_v2 accepts null.
  kLog.warn("%s cannot be used: %s", path.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
  sqlite3_close_v2(db);
  return nullptr;
}

std::unique_ptr<Database> Database::open(const std::string& path, const std::string& schema) {
  if (sqlite3* db = openChecked(path, schema)) return std::unique_ptr<Database>(new Database(db, path));
  // E.g. "store.db" goes to "store.db.damaged-" followed by the current time in seconds.
  const std::string aside = path + ".damaged-" + std::to_string(std::time(nullptr));
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    kLog.error("cannot move %s aside: %s", path.c_str(), std::strerror(errno));
    // When the rename fails, the damaged file stays untouched and no new one is made.
    return nullptr;
  }
  // A journal beside the damaged file belongs to it, not to the new one.
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    std::rename((path + suffix).c_str(), (aside + suffix).c_str());
  kLog.warn("moved the damaged store aside to %s and made a new one", aside.c_str());
  sqlite3* db = openChecked(path, schema);
  // A second failure is not retried.
  if (!db) return nullptr;
  auto database = std::unique_ptr<Database>(new Database(db, path));
  database->movedAside_ = aside;
  return database;
}

Database::~Database() { sqlite3_close_v2(db_); }

Statement Database::prepare(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    kLog.error("cannot prepare a statement: %s", sqlite3_errmsg(db_));
  return Statement(stmt);
}

bool Database::exec(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  kLog.error("statement failed: %s", sqlite3_errmsg(db_));
  return false;
}

std::string Database::lastError() const { return sqlite3_errmsg(db_); }

}  // namespace store
