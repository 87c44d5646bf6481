/*
 * Loads table files into one shared UTF-8 pool indexed by one-byte and two-byte codes, caches the
 * tables by name, and decodes byte strings through them. The load reads lines through parseLine,
 * which gives consecutive codes to assign. The decode walks the bytes and uses lead_ to tell when
 * a byte starts a two-byte code.
 */
#include "player/MacEncodingTable.h"

#include <unicode/utf8.h>

#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/base/Bundle.h"
#include "platform/base/Logger.h"

namespace {

const base::Logger logger("player/encodings");

bool parseHex(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  // The base-16 parse must use up the whole text, and a value too large for uint32_t is an error.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

// Appends the code points of "XXXX+YYYY" to `out` as UTF-8.
bool appendCodePoints(std::string_view text, std::string& out) {
  while (!text.empty()) {
    const size_t plus = text.find('+');
    uint32_t cp = 0;
    // Surrogates and values above 0x10FFFF are refused before U8_APPEND_UNSAFE, which expects a
    // valid code point; an empty piece, as in "41++42", fails the parse.
    if (!parseHex(text.substr(0, plus), cp) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(cp));
    out.append(buf, static_cast<size_t>(n));
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
    if (text.empty()) return false;  // a trailing '+'
  }
  return true;
}

}  // namespace

const MacEncodingTable* MacEncodingTable::named(const std::string& name) {
  static std::mutex mutex;
  // Failed loads are kept as null so they are reported only once.
  static std::map<std::string, std::unique_ptr<MacEncodingTable>> tables;
  std::lock_guard lock(mutex);
  auto found = tables.find(name);
  // A cached null is returned as well, so a failed table is never loaded again.
  if (found != tables.end()) return found->second.get();
  std::unique_ptr<MacEncodingTable> table;
  const auto path = base::Bundle::main().pathForResource(name, "map");
  // This is set in advance so that a missing resource still logs a reason.
  std::string error = "no resource " + name + ".map";
  if (path) table = load(*path, &error);
  if (!table) logger.error("encoding table %s unusable: %s", name.c_str(), error.c_str());
  return tables.emplace(name, std::move(table)).first->second.get();
}

std::unique_ptr<MacEncodingTable> MacEncodingTable::load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  auto table = std::unique_ptr<MacEncodingTable>(new MacEncodingTable());
  std::string line;
  int number = 0;
  // Line numbers start at 1 and count the skipped blank and '#' lines, so an error names the
  // file's own line.
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::string why;
    if (!table->parseLine(line, &why)) {
      if (error) *error = path + ":" + std::to_string(number) + ": " + why;
      return nullptr;
    }
  }
  if (table->count_ == 0) {
    if (error) *error = path + ": no codes";
    return nullptr;
  }
  return table;
}

bool MacEncodingTable::parseLine(std::string_view line, std::string* error) {
  const size_t space = line.find(' ');
  const std::string_view first = line.substr(0, space);
  uint32_t code = 0;
  // The width of the first field sets the code size: two hex digits mean one byte and four mean
  // two. Each later field goes to the next code, so "20 41 42" fills 0x20 and 0x21.
  if ((first.size() != 2 && first.size() != 4) || !parseHex(first, code)) {
    *error = "bad code";
    return false;
  }
  const bool twoBytes = first.size() == 4;
  std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  while (!rest.empty()) {
    const size_t next = rest.find(' ');
    // The check is made per field, so a run that passes 0xFF or 0xFFFF fails at its first extra
    // field.
    if (code > (twoBytes ? 0xFFFFu : 0xFFu) || !assign(code, twoBytes, rest.substr(0, next))) {
      *error = "bad character";
      return false;
    }
    ++code;
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  return true;
}

bool MacEncodingTable::assign(uint32_t code, bool twoBytes, std::string_view codePoints) {
  const size_t offset = pool_.size();
  if (!appendCodePoints(codePoints, pool_)) return false;
  // A repeated code takes the newer slot, and its earlier text stays unused in the pool.
  const Slot slot{static_cast<uint32_t>(offset), static_cast<uint32_t>(pool_.size() - offset)};
  if (twoBytes) {
    // The 65536 slots are allocated only for files that have two-byte codes.
    if (double_.empty()) double_.resize(65536);
    lead_[code >> 8] = true;
    double_[code] = slot;
  } else {
    single_[code] = slot;
  }
  ++count_;
  return true;
}

std::optional<std::string> MacEncodingTable::decode(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    Slot slot = single_[b];
    // A byte that has its own single-byte character is decoded as that character, even when it
    // also leads two-byte codes.
    if (slot.length == 0 && lead_[b]) {
      if (i + 1 >= bytes.size()) return std::nullopt;  // ends inside a code
      slot = double_[(b << 8) | static_cast<uint8_t>(bytes[++i])];
    }
    if (slot.length == 0) return std::nullopt;
    out.append(pool_, slot.offset, slot.length);
  }
  return out;
}
