#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A byte-to-Unicode table of a classic Mac text encoding that ICU has no
// converter for (the CJK, Arabic, Hebrew and Thai ones). The tables are
// data files in resources/encodings, made by
// scripts/make-mac-encoding-tables.pl; their format is described there.
// A code is one byte, or a lead byte and a trail byte.
class MacEncodingTable {
 public:
  // The table "<name>.map" of the program's resources, loaded on first use
  // and kept; null (and logged once) when it is missing or damaged.
  // Thread-safe.
  static const MacEncodingTable* named(const std::string& name);
  // Reads a table file; null with the reason in `error` when it cannot be
  // read or a line is malformed.
  static std::unique_ptr<MacEncodingTable> load(const std::string& path, std::string* error);

  // The UTF-8 text of `bytes`; nullopt when a code has no character or the
  // bytes end inside a two-byte code.
  std::optional<std::string> decode(std::string_view bytes) const;

  // Number of codes with a character.
  size_t size() const { return count_; }

 private:
  // Where a code's UTF-8 text lies in pool_; length 0: no character.
  struct Slot {
    uint32_t offset = 0;
    uint32_t length = 0;
  };

  bool parseLine(std::string_view line, std::string* error);
  bool assign(uint32_t code, bool twoBytes, std::string_view codePoints);

  std::string pool_;
  std::array<Slot, 256> single_{};
  std::array<bool, 256> lead_{};
  std::vector<Slot> double_;  // 65536 slots once a two-byte code is seen
  size_t count_ = 0;
};
