#include "platform/base/StringsFile.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/StringUtil.h"

namespace base {
namespace {

// Emitted for a surrogate half with no partner in a \U escape; utf16ToUtf8 would reject the whole
// text instead.
constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// Both halves must already be checked: D800 with DC00 gives 0x10000, and DBFF with DFFF gives
// 0x10FFFF.
char32_t combine(char32_t high, char32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }

// The bytes start after the BOM; each pair forms one code unit in the given byte order.
std::optional<std::string> decodeUtf16Bytes(std::string_view bytes, bool bigEndian, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (bytes.size() % 2 != 0) return fail("UTF-16 text with an odd number of bytes");
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    auto b0 = static_cast<unsigned char>(bytes[2 * i]), b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
    // Bytes 41 00 read little-endian give unit 0x0041.
    units[i] = static_cast<char16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
  }
  auto text = str::utf16ToUtf8(units);
  if (!text) return fail("UTF-16 text with an unpaired surrogate");
  return text;
}

// The characters allowed in an unquoted key or value, so paths and dotted names need no quotes.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-' || c == '+' || c == '$' || c == ':' || c == '/';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A recursive-descent reader over UTF-8 text. Every method that can fail
// records the position and reason of the first error and answers false.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // error, when non-null, receives "line N: reason" and is written only on failure.
  std::optional<StringsFile::Table> run(std::string* error) {
    StringsFile::Table table;
    if (!entries(table)) {
      if (error) *error = "line " + std::to_string(lineOf(errorPos_)) + ": " + errorText_;
      return std::nullopt;
    }
    return table;
  }

 private:
  // Each pass reads one entry. Reaching the end after skipping space and comments is the only
  // successful exit, so an empty text gives an empty table.
  bool entries(StringsFile::Table& table) {
    for (;;) {
      if (!skipSpaceAndComments()) return false;
      if (atEnd()) return true;
      std::string key, value;
      if (!token(key, "expected a key")) return false;
      if (!skipSpaceAndComments()) return false;
      if (peek() == ';') {  // "Key"; maps the key to itself
        ++pos_;
        value = key;
      } else {
        if (peek() != '=') return fail(pos_, "expected '=' after the key");
        ++pos_;
        // Comments may also separate the value from '=' and from ';'.
        if (!skipSpaceAndComments() || !token(value, "expected a value after '='")) return false;
        if (!skipSpaceAndComments()) return false;
        if (peek() != ';') return fail(pos_, "expected ';' after the value");
        ++pos_;
      }
      // insert_or_assign makes a later entry with the same key win.
      table.insert_or_assign(std::move(key), std::move(value));
    }
  }

  bool skipSpaceAndComments() {
    while (!atEnd()) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (text_.substr(pos_, 2) == "//") {
        // A line comment runs through its newline, or to the end of the text when there is no
        // newline.
        size_t end = text_.find('\n', pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
      } else if (text_.substr(pos_, 2) == "/*") {
        size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) return fail(pos_, "unterminated comment");
        pos_ = end + 2;
      } else {
        return true;
      }
    }
    return true;
  }

  bool token(std::string& out, const char* expected) {
    // A quoted token may hold any bytes; a bare one needs at least one word character.
    if (peek() == '"') return quoted(out);
    size_t start = pos_;
    while (!atEnd() && isWordChar(peek())) ++pos_;
    if (pos_ == start) return fail(pos_, expected);
    out.assign(text_.substr(start, pos_ - start));
    return true;
  }

  bool quoted(std::string& out) {
    // start is the opening quote, the position reported for an unterminated string.
    const size_t start = pos_++;
    for (;;) {
      if (atEnd()) return fail(start, "unterminated string");
      char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        // Bytes other than a backslash are copied unchanged, so UTF-8 in the text passes through
        // as it is.
        out += c;
      } else if (!escape(out)) {
        return false;
      }
    }
  }

  // After a backslash.
  bool escape(std::string& out) {
    if (atEnd()) return true;  // the caller reports the unterminated string
    // at points at the backslash, the position reported for a bad \U escape.
    const size_t at = pos_ - 1;
    char c = text_[pos_++];
    switch (c) {
      case 'n':
        out += '\n';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 'a':
        out += '\a';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'v':
        out += '\v';
        return true;
      case 'u':
      case 'U':
        // Both cases take exactly four hex digits.
        return unicodeEscape(out, at);
      default:
        out += c;
        return true;  // \" \\ \' and anything else
    }
  }

  bool unicodeEscape(std::string& out, size_t at) {
    char32_t unit = 0;
    if (!hex4(unit)) return fail(at, "\\U must be followed by four hex digits");
    if (isHighSurrogate(unit)) {
      // Look for the low half written as a second escape.
      size_t save = pos_;
      char32_t low = 0;
      // The low half is looked for only as a second escape that follows immediately.
      if (text_.substr(pos_, 2) == "\\U" || text_.substr(pos_, 2) == "\\u") {
        pos_ += 2;
        if (hex4(low) && isLowSurrogate(low)) {
          str::appendUtf8(out, combine(unit, low));
          return true;
        }
      }
      // Without a low half, the second escape stays in place to be read again on its own, and the
      // high half becomes U+FFFD. \UD83D\U0041, for example, yields U+FFFD and then A.
      pos_ = save;
      unit = kReplacement;
    } else if (isLowSurrogate(unit)) {
      unit = kReplacement;
    }
    str::appendUtf8(out, unit);
    return true;
  }

  bool hex4(char32_t& unit) {
    // With fewer than four characters left, it fails without moving pos_.
    if (pos_ + 4 > text_.size()) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      int d = hexDigit(text_[pos_ + i]);
      if (d < 0) return false;
      unit = unit << 4 | static_cast<char32_t>(d);
    }
    // pos_ moves only after all four digits are read, so a failed attempt leaves it at the first
    // digit.
    pos_ += 4;
    return true;
  }

  bool fail(size_t at, const char* why) {
    errorPos_ = at;
    errorText_ = why;
    return false;
  }

  int lineOf(size_t pos) const {
    // Counts the newlines before pos; the clamp keeps the count in range when pos is at or past
    // the end.
    return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + std::min(pos, text_.size()), '\n'));
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  std::string_view text_;
  size_t pos_ = 0;
  size_t errorPos_ = 0;
  // Points at a string literal passed to fail(), so nothing needs to own it.
  const char* errorText_ = "";
};

}  // namespace

std::optional<std::string> StringsFile::toUtf8(std::string_view bytes, std::string* error) {
  // A UTF-8 BOM is dropped; text without a BOM is taken as UTF-8 without being checked.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return decodeUtf16Bytes(bytes.substr(2), false, error);
  if (bytes.starts_with("\xFE\xFF")) return decodeUtf16Bytes(bytes.substr(2), true, error);
  return std::string(bytes);
}

std::optional<StringsFile::Table> StringsFile::parse(std::string_view bytes, std::string* error) {
  auto text = toUtf8(bytes, error);
  if (!text) return std::nullopt;
  // The Parser keeps a view into text, which lives until run() returns.
  return Parser(*text).run(error);
}

}  // namespace base
