#pragma once

#include <memory>
#include <string>

#include "platform/store/Statement.h"

typedef struct sqlite3 sqlite3;

namespace store {

// One SQLite file. A file that is not a database, or fails SQLite's own
// check, is moved aside (renamed with a ".damaged-<time>" suffix, kept for
// a person to look at) and a fresh database is made in its place: the store
// holds only what can be fetched again, and nothing is overwritten.
class Database {
 public:
  // `schema` is the program's own constant SQL, run on every open
  // ("CREATE TABLE IF NOT EXISTS ..."). nullptr (logged) when even a fresh
  // file cannot be made.
  static std::unique_ptr<Database> open(const std::string& path, const std::string& schema);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& path() const { return path_; }
  // Where a damaged file went on open; empty when none was.
  const std::string& movedAsidePath() const { return movedAside_; }

  // An invalid statement (logged) when the SQL does not compile.
  Statement prepare(const std::string& sql);
  // The program's own constant SQL only (no outside values).
  bool exec(const std::string& sql);
  std::string lastError() const;

 private:
  Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  static sqlite3* openChecked(const std::string& path, const std::string& schema);

  sqlite3* db_;
  std::string path_;
  std::string movedAside_;
};

}  // namespace store
