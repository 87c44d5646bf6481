/*
 * Wraps one prepared SQLite statement: it binds parameters, steps through rows, reads columns and
 * finalizes on destruction. A statement moved from is left null.
 */
#include "platform/store/Statement.h"

#include <sqlite3.h>

#include <utility>

namespace store {

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end right after the call.
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
  sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement::Step Statement::step() {
  // A statement that failed to prepare steps straight to Error.
  if (!stmt_) return Step::Error;
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
      return Step::Row;
    case SQLITE_DONE:
      return Step::Done;
    default:
      return Step::Error;
  }
}

bool Statement::run() {
  Step s;
  // Rows are stepped past and dropped.
  while ((s = step()) == Step::Row) {
  }
  return s == Step::Done;
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // Clearing the bindings sets every parameter back to NULL for the next run.
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::columnText(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  // The byte count keeps text with embedded zero bytes whole; a NULL column gives an empty string.
  return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt_, column)) : std::string();
}

std::string Statement::columnBlob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  return data ? std::string(static_cast<const char*>(data), sqlite3_column_bytes(stmt_, column)) : std::string();
}

int64_t Statement::columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

}  // namespace store
