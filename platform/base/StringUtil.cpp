/*
 * Parses and formats numbers by scanning bytes with a small cursor and handing the scanned span to
 * std::from_chars or std::to_chars, and converts between UTF-16, UTF-8 and code points. Both
 * integer parsers share leadingInteger with its saturating accumulator. doubleValue strips the
 * sign itself and uses magnitudeOf to tell overflow from underflow when from_chars reports an
 * out-of-range result. The two splitting helpers differ only in whether empty pieces are kept.
 */
#include "platform/base/StringUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

// Only std::from_chars / std::to_chars and hand-written scanning here: strtod,
// strtol, printf and streams all follow the current locale.
namespace base::str {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the text being scanned.
struct Scanner {
  // Not owned; the scanned text must outlive the scanner.
  std::string_view text;
  size_t pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  // Answers '\0' past the end, so lookahead of several characters needs no bounds checks; '\0'
  // matches no digit, sign or letter the callers test for.
  char peek(size_t ahead = 0) const { return pos + ahead < text.size() ? text[pos + ahead] : '\0'; }
  void skipSpace() {
    while (!atEnd() && isSpace(text[pos])) ++pos;
  }
  // Consumes an optional '+' or '-'; true for '-'.
  bool sign() {
    char c = peek();
    if (c != '+' && c != '-') return false;
    ++pos;
    return c == '-';
  }
  // Consumes a run of decimal digits and answers how many, 0 when there are none.
  size_t digits() {
    size_t start = pos;
    while (!atEnd() && isDigit(text[pos])) ++pos;
    return pos - start;
  }
};

// The leading integer of text, saturated to [-limit - 1, limit].
std::int64_t leadingInteger(std::string_view text, std::uint64_t limit) {
  Scanner s{text};
  s.skipSpace();
  bool negative = s.sign();
  // A negative value may reach one more than limit: for int64 the bound is 2^63, which still fits
  // in uint64.
  const std::uint64_t bound = negative ? limit + 1 : limit;
  std::uint64_t magnitude = 0;
  for (; !s.atEnd() && isDigit(s.peek()); ++s.pos) {
    auto digit = static_cast<std::uint64_t>(s.peek() - '0');
    // Tests for overflow before multiplying: magnitude * 10 + digit exceeds bound exactly when
    // magnitude > (bound - digit) / 10. With bound 2147483647, magnitude 214748364 and digit 8,
    // (2147483647 - 8) / 10 is 214748363, so it saturates.
    if (magnitude > (bound - digit) / 10) {
      magnitude = bound;  // saturate and keep going past the digits
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // Negates magnitude - 1 and then subtracts 1, so that 2^63 becomes INT64_MIN without negating a
  // value int64 cannot hold.
  return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
}

// Decimal exponent of the first significant digit of a number whose digits
// are intDigits "." fracDigits with exponent exp, used to tell an overflow
// from an underflow when from_chars reports one of them.
long magnitudeOf(std::string_view intDigits, std::string_view fracDigits, long exp) {
  // Example: intDigits "0012" with exp 5 give 4 - 2 - 1 + 5 = 6, the exponent of 1.2e6.
  size_t firstInt = intDigits.find_first_not_of('0');
  if (firstInt != std::string_view::npos) return static_cast<long>(intDigits.size() - firstInt - 1) + exp;
  size_t firstFrac = fracDigits.find_first_not_of('0');
  // All digits zero: the lowest long, which the caller treats as an underflow.
  if (firstFrac == std::string_view::npos) return std::numeric_limits<long>::min();
  // Example: fracDigits "00045" with exp -3 give -3 - 3 - 1 = -7, the exponent of 4.5e-7.
  return exp - static_cast<long>(firstFrac) - 1;
}

long saturatedExponent(std::string_view digits, bool negative) {
  long value = 0;
  // Clamps at 10^8 so long exponent strings cannot overflow a long; the value only has to stay far
  // enough past the double range for magnitudeOf's sign test.
  for (char c : digits) value = std::min(value * 10 + (c - '0'), 100000000L);
  return negative ? -value : value;
}

}  // namespace

size_t utf8SequenceLength(std::string_view s, size_t at) {
  // at must lie inside s; the first byte selects the sequence length and supplies the leading
  // payload bits.
  const auto c = static_cast<unsigned char>(s[at]);
  size_t len = 0;
  char32_t cp = 0;
  if (c < 0x80) {
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of s is malformed.
  if (at + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[at + k]);
    // Each following byte must be a continuation byte of the form 10xxxxxx.
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // The smallest code point for each length, indexed by len; anything below it is an overlong
  // form. C0 80, for example, decodes to 0 with length 2 and is rejected.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Picks the shortest form for the value: U+20AC is below 0x10000, so it becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<std::string> utf16ToUtf8(std::u16string_view units) {
  auto isHigh = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  auto isLow = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::string out;
  // A lower bound only: each single unit gives one to three bytes and each surrogate pair four.
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t unit = units[i];
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (isHigh(unit) && i + 1 < units.size() && isLow(units[i + 1])) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (isHigh(unit) || isLow(unit)) {
      // Any lone surrogate, including a high one at the very end, rejects the whole input.
      return std::nullopt;
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

// ASCII only; the same set isspace uses in the C locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Answers a view into text, so the result must not outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Folds ASCII letters only; bytes outside A-Z, UTF-8 bytes included, must match exactly.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

int intValue(std::string_view text) {
  // The bound INT_MAX keeps the result within int's range, so the narrowing cast cannot change it.
  return static_cast<int>(leadingInteger(text, static_cast<std::uint64_t>(std::numeric_limits<int>::max())));
}

std::int64_t integerValue(std::string_view text) {
  return leadingInteger(text, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

double doubleValue(std::string_view text) {
  Scanner s{text};
  s.skipSpace();
  bool negative = s.sign();
  // The sign is consumed here and applied at the end, because from_chars accepts no leading '+'.
  const size_t start = s.pos;
  std::string_view intDigits = text.substr(start, s.digits());
  std::string_view fracDigits;
  if (s.peek() == '.') {
    ++s.pos;
    size_t fracStart = s.pos;
    fracDigits = text.substr(fracStart, s.digits());
  }
  // Neither integer nor fraction digits, as in "." or "-e5": the result is 0.
  if (intDigits.empty() && fracDigits.empty()) return 0.0;
  long exp = 0;
  // The exponent only counts when digits follow: "2e" and "2e+" read as 2.
  if (char e = s.peek(); e == 'e' || e == 'E') {
    // Example "2e-3": signLength is 1 and a digit follows it, so pos moves to the 3 and exp
    // becomes -3.
    size_t signLength = (s.peek(1) == '+' || s.peek(1) == '-') ? 1 : 0;
    if (isDigit(s.peek(1 + signLength))) {
      bool negativeExp = s.peek(1) == '-';
      s.pos += 1 + signLength;
      size_t expStart = s.pos;
      exp = saturatedExponent(text.substr(expStart, s.digits()), negativeExp);
    }
  }
  // The span handed to from_chars ends where scanning stopped, so a trailing "e" or ",5" is left
  // out. from_chars reads the exponent itself; exp only serves the range check.
  std::string_view number = text.substr(start, s.pos - start);
  double value = 0.0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars leaves value untouched when out of range, so the decimal exponent decides: above 0
  // is an overflow, anything else an underflow.
  if (ec == std::errc::result_out_of_range)
    value = magnitudeOf(intDigits, fracDigits, exp) > 0 ? HUGE_VAL : 0.0;
  else if (ec != std::errc())
    value = 0.0;
  // Negating afterwards gives -0.0 for "-0" and -infinity for a negative overflow.
  return negative ? -value : value;
}

float floatValue(std::string_view text) { return static_cast<float>(doubleValue(text)); }

bool boolValue(std::string_view text) {
  Scanner s{text};
  s.skipSpace();
  // The sign is skipped and ignored, so "-1" is true.
  s.sign();
  while (s.peek() == '0') ++s.pos;
  // Once past the leading zeros, "0" and "000" reach '\0' here and answer false.
  char c = s.peek();
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string formatInteger(std::int64_t value) {
  // 24 bytes hold the longest int64 text, the 20 characters of INT64_MIN.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string formatDouble(double value, int precision) {
  if (precision < 0) {
    // 32 bytes fit the shortest round-trip form of any double.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
  }
  // Room for a sign, 309 integer digits, the point and the decimals; no
  // double has a nonzero digit past the 1074th decimal.
  precision = std::min(precision, 1074);
  // Precision 2, for example, allocates 322 bytes; the resize cuts off the unused tail.
  std::string text(static_cast<size_t>(precision) + 320, '\0');
  auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, precision);
  text.resize(static_cast<size_t>(result.ptr - text.data()));
  return text;
}

std::vector<std::string> split(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets a piece ending at the last character be taken; after the final piece, start passes
  // the end and the loop stops. Empty text gives an empty vector.
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    // Adjacent separators, and separators at either end, yield no empty piece.
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::vector<std::string> componentsSeparatedBy(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Always yields at least one piece: empty text gives {""} and a trailing separator adds a final
  // empty piece.
  while (true) {
    const size_t end = text.find(separator, start);
    // With npos, substr runs to the end of text.
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace base::str
