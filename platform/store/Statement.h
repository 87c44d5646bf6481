#pragma once

#include <cstdint>
#include <string>
#include <string_view>

typedef struct sqlite3_stmt sqlite3_stmt;

namespace store {

// A prepared statement. Outside values only ever enter through bind().
class Statement {
 public:
  enum class Step { Row, Done, Error };

  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  bool valid() const { return stmt_ != nullptr; }

  // Parameters count from 1, as in SQL.
  Statement& bind(int index, std::string_view text);
  Statement& bindBlob(int index, std::string_view bytes);
  Statement& bind(int index, int64_t value);

  Step step();
  // Steps to the end; answers false on an error.
  bool run();
  void reset();

  std::string columnText(int column) const;
  std::string columnBlob(int column) const;
  int64_t columnInt(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

}  // namespace store
