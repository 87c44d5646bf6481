/*
 * Expands a printf-style format against a span of FormatArg variants without trusting the two to
 * agree. formatArgs copies literal text and hands each '%' to parseDirective, which fills a
 * Directive. The directive then picks its argument, either by "n$" position or in turn, and
 * appendConversion checks that the argument's kind fits the conversion. Numbers are printed by
 * snprintf under the C locale from a rebuilt directive, and strings are padded here. Any directive
 * that is malformed, lacks an argument or mismatches it is copied into the output as written and
 * logged, so the call always returns a string.
 */
#include "platform/base/Format.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/base/Logger.h"
#include "platform/base/ScopedCLocale.h"

namespace base::format_detail {
namespace {

const Logger log("base/format");

// Widths and precisions beyond this are treated as a broken format rather
// than an instruction to allocate megabytes of padding.
constexpr int kMaxWidth = 4096;

enum class Length { None, Char, Short, Long, LongLong, Size, Max, PtrDiff, LongDouble };

struct Directive {
  std::string_view text;  // as written, copied out when the conversion fails
  size_t position = 0;    // 1-based from "%n$", 0 when taken in turn
  // Any of "-+ #0'" in the order written; cDirective passes them on unchanged.
  std::string flags;
  int width = -1;
  // -1 when no '.' was written; "%.s" gives 0, since readNumber reads no digits as zero.
  int precision = -1;
  Length length = Length::None;
  char conversion = 0;  // 0 when the format ended inside the conversion
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits; false when it is too large to be meant.
bool readNumber(std::string_view s, size_t& i, int& out) {
  out = 0;
  while (i < s.size() && isDigit(s[i])) {
    out = out * 10 + (s[i++] - '0');
    // Checked after every digit, so the value never exceeds 4096 * 10 + 9 and cannot overflow;
    // "5000" stops at 5000 and fails.
    if (out > kMaxWidth) return false;
  }
  return true;
}

Length readLength(std::string_view s, size_t& i) {
  if (i >= s.size()) return Length::None;
  const char c = s[i];
  // Only 'h' and 'l' use the doubling: "hh" is Char, "ll" is LongLong.
  const bool doubled = i + 1 < s.size() && s[i + 1] == c;
  switch (c) {
    case 'h':
      i += doubled ? 2 : 1;
      return doubled ? Length::Char : Length::Short;
    case 'l':
      i += doubled ? 2 : 1;
      return doubled ? Length::LongLong : Length::Long;
    case 'q':
      ++i;
      return Length::LongLong;
    case 'z':
      ++i;
      return Length::Size;
    case 'j':
      ++i;
      return Length::Max;
    case 't':
      ++i;
      return Length::PtrDiff;
    case 'L':
      ++i;
      return Length::LongDouble;
    default:
      return Length::None;
  }
}

// Parses the conversion starting at s[start] == '%'; returns the index just
// past it. Out-of-range numbers give conversion '?', which no case accepts.
size_t parseDirective(std::string_view s, size_t start, Directive& directive) {
  size_t i = start + 1;
  size_t digitsEnd = i;
  int number = 0;
  // Only digits followed by '$' and greater than zero make a position, as in "%2$s". Otherwise i
  // stays just past '%', so "%12d" rereads 12 as the width.
  if (readNumber(s, digitsEnd, number) && digitsEnd > i && digitsEnd < s.size() && s[digitsEnd] == '$' && number > 0) {
    directive.position = size_t(number);
    i = digitsEnd + 1;
  }
  while (i < s.size() && std::string_view("-+ #0'").find(s[i]) != std::string_view::npos) directive.flags += s[i++];
  bool inRange = true;
  if (i < s.size() && isDigit(s[i])) inRange = readNumber(s, i, directive.width);
  if (inRange && i < s.size() && s[i] == '.') {
    ++i;
    inRange = readNumber(s, i, directive.precision);
  }
  if (inRange) directive.length = readLength(s, i);
  if (!inRange) {
    while (i < s.size() && isDigit(s[i])) ++i;
    directive.conversion = '?';
  } else if (i < s.size()) {
    directive.conversion = s[i];
  }
  // Steps past the conversion character; at the end of the format the conversion stays 0.
  if (i < s.size()) ++i;
  directive.text = s.substr(start, i - start);
  return i;
}

// Bytes of the C type a length modifier names, or 0 for "the argument's own".
uint8_t lengthBytes(Length length) {
  switch (length) {
    case Length::Char:
      return 1;
    case Length::Short:
      return sizeof(short);
    case Length::Long:
      return sizeof(long);
    case Length::LongLong:
      return sizeof(long long);
    case Length::Size:
      return sizeof(size_t);
    case Length::Max:
      return sizeof(intmax_t);
    case Length::PtrDiff:
      return sizeof(ptrdiff_t);
    case Length::None:
    case Length::LongDouble:
      return 0;
  }
  return 0;
}

// The argument's bits, and in bytes the width to print them at: the length
// modifier's type, or else the argument's type promoted to at least int as C
// does for variadic arguments.
std::optional<uint64_t> integerBits(const FormatArg& arg, uint8_t& bytes) {
  // For example, a one-byte SignedArg with no modifier prints at int width, not as a char.
  auto promoted = [](uint8_t size) { return std::max<uint8_t>(size, sizeof(int)); };
  if (auto* s = std::get_if<SignedArg>(&arg)) {
    if (!bytes) bytes = promoted(s->bytes);
    return uint64_t(s->value);
  }
  if (auto* u = std::get_if<UnsignedArg>(&arg)) {
    if (!bytes) bytes = promoted(u->bytes);
    return u->value;
  }
  return std::nullopt;
}

uint64_t truncated(uint64_t bits, uint8_t bytes) {
  // The bytes >= 8 guard avoids a 64-bit shift; bytes 1 turns 0x1FF into 0xFF.
  return bytes >= 8 ? bits : bits & ((uint64_t(1) << (bytes * 8)) - 1);
}

int64_t signExtended(uint64_t bits, uint8_t bytes) {
  if (bytes >= 8) return int64_t(bits);
  // The left shift puts the argument's top bit in bit 63, and the arithmetic right shift copies it
  // down; bytes 1 turns 0xFF into -1.
  const unsigned shift = 64 - bytes * 8;
  return int64_t(bits << shift) >> shift;
}

// Drops the position and the original length, so snprintf sees one argument of exactly the type
// passed.
std::string cDirective(const Directive& directive, const char* length, char conversion) {
  std::string out = "%" + directive.flags;
  if (directive.width >= 0) out += std::to_string(directive.width);
  if (directive.precision >= 0) out += "." + std::to_string(directive.precision);
  out += length;
  out += conversion;
  return out;
}

template <typename T>
void appendPrintf(std::string& out, const std::string& directive, T value) {
  // Keeps the decimal point and the ' grouping flag independent of the process locale.
  ScopedCLocale cLocale;
  char small[128];
  // snprintf returns the full length needed, so a second call can size the buffer exactly; a
  // negative result appends nothing.
  int n = snprintf(small, sizeof small, directive.c_str(), value);
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    out.append(small, size_t(n));
    return;
  }
  std::string big(size_t(n) + 1, '\0');
  snprintf(big.data(), big.size(), directive.c_str(), value);
  out.append(big.data(), size_t(n));
}

// Cuts to at most max bytes without splitting a UTF-8 sequence.
std::string_view clipped(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  while (max > 0 && (static_cast<unsigned char>(text[max]) & 0xC0) == 0x80) --max;
  return text.substr(0, max);
}

void appendPadded(std::string& out, const Directive& directive, std::string_view text) {
  if (directive.precision >= 0) text = clipped(text, size_t(directive.precision));
  // The width counts bytes, not characters.
  size_t pad = directive.width > 0 && size_t(directive.width) > text.size() ? size_t(directive.width) - text.size() : 0;
  bool left = directive.flags.find('-') != std::string::npos;
  if (!left) out.append(pad, ' ');
  out += text;
  if (left) out.append(pad, ' ');
}

std::string describe(const FormatArg& arg) {
  char buf[64];
  if (auto* s = std::get_if<SignedArg>(&arg)) return std::to_string(s->value);
  if (auto* u = std::get_if<UnsignedArg>(&arg)) return std::to_string(u->value);
  if (auto* d = std::get_if<double>(&arg)) {
    auto result = std::to_chars(buf, buf + sizeof buf, *d);
    return std::string(buf, result.ptr);
  }
  if (auto* t = std::get_if<std::string_view>(&arg)) return std::string(*t);
  // Reached for NullArg and any other alternative.
  return "(null)";
}

// Appends one conversion; false when the argument does not fit it.
bool appendConversion(std::string& out, const Directive& directive, const FormatArg& arg) {
  // 0 here means no modifier, and integerBits then fills in the argument's own width.
  uint8_t bytes = lengthBytes(directive.length);
  switch (directive.conversion) {
    case 'd':
    case 'i': {
      auto bits = integerBits(arg, bytes);
      if (!bits) return false;
      // Every signed conversion goes through long long after sign extension, so an UnsignedArg
      // 0xFFFFFFFF printed with "%hhd" gives -1.
      appendPrintf(out, cDirective(directive, "ll", 'd'), static_cast<long long>(signExtended(*bits, bytes)));
      return true;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      auto bits = integerBits(arg, bytes);
      if (!bits) return false;
      appendPrintf(out, cDirective(directive, "ll", directive.conversion),
                   static_cast<unsigned long long>(truncated(*bits, bytes)));
      return true;
    }
    case 'c': {
      auto bits = integerBits(arg, bytes);
      if (!bits) return false;
      // Prints only the low byte of the argument.
      appendPrintf(out, cDirective(directive, "", 'c'), int(static_cast<unsigned char>(*bits)));
      return true;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
      auto* value = std::get_if<double>(&arg);
      if (!value) return false;
      appendPrintf(out, cDirective(directive, "", directive.conversion), *value);
      return true;
    }
    case 's':
      // %s takes only text or null, while %@ below describes any argument.
      if (!std::holds_alternative<std::string_view>(arg) && !std::holds_alternative<NullArg>(arg)) return false;
      appendPadded(out, directive, describe(arg));
      return true;
    case '@':
      appendPadded(out, directive, describe(arg));
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string formatArgs(const char* format, std::span<const FormatArg> args) {
  // A null format gives an empty string.
  if (!format) return {};
  std::string_view s(format);
  std::string out;
  out.reserve(s.size() + 16 * args.size());
  size_t next = 0;  // the argument a conversion without "n$" takes
  size_t i = 0;
  while (i < s.size()) {
    size_t percent = s.find('%', i);
    out.append(s.substr(i, percent == std::string_view::npos ? std::string_view::npos : percent - i));
    if (percent == std::string_view::npos) break;
    Directive directive;
    i = parseDirective(s, percent, directive);
    // "%%" takes no argument.
    if (directive.conversion == '%') {
      out += '%';
      continue;
    }
    // A positional directive does not advance next, so in "%2$s %s" the plain %s takes the first
    // argument.
    size_t index = directive.position ? directive.position - 1 : next++;
    // A conversion of 0 means the format ended inside the directive.
    if (directive.conversion && index < args.size() && appendConversion(out, directive, args[index])) continue;
    // The failed directive is kept verbatim, so the output still shows where something was meant
    // to go.
    out.append(directive.text);
    log.warn("cannot format \"%.*s\" (argument %zu of %zu) in \"%s\"", int(directive.text.size()),
             directive.text.data(), index + 1, args.size(), format);
  }
  return out;
}

}  // namespace base::format_detail
