#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers. The number parsing and formatting never depend on the
// process or thread locale: the decimal mark is always '.', there is no digit
// grouping. Settings files and protocol texts must read the same for every
// user.
namespace base::str {

// The leading number of text: whitespace is skipped, then an optional sign
// and decimal digits; parsing stops at the first other character. 0 when
// there is no number; the result is clamped to the type's range.
int intValue(std::string_view text);
std::int64_t integerValue(std::string_view text);

// Like intValue for a decimal real: digits, an optional '.' and fraction and
// an optional exponent ("e-3"). "1,5" reads as 1; hex, "inf" and "nan" read
// as 0. Overflow gives +/-infinity, underflow 0.
double doubleValue(std::string_view text);
float floatValue(std::string_view text);

// True when, after whitespace, an optional sign and leading zeros, the text
// starts with Y, y, T, t or a digit 1-9 ("YES", "true", "1", "-007").
bool boolValue(std::string_view text);

std::string formatInteger(std::int64_t value);
// precision < 0: the shortest text that reads back as the same double
// ("0.1", "1e+300"); otherwise fixed notation with that many decimals.
std::string formatDouble(double value, int precision = -1);

// Appends codePoint (at most U+10FFFF) encoded as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);
// UTF-16 code units to UTF-8, combining surrogate pairs; nullopt when a
// surrogate has no partner.
std::optional<std::string> utf16ToUtf8(std::u16string_view units);
// The length of the well-formed UTF-8 sequence that starts at text[at]
// (1 to 4), or 0 when none does (a stray byte, an overlong form, a
// surrogate, a value past U+10FFFF, a cut-off sequence).
size_t utf8SequenceLength(std::string_view text, size_t at);

// Whitespace in the sense of the parsers above: space, \t, \n, \v, \f, \r.
bool isSpace(char c);
std::string_view trim(std::string_view text);
// The non-empty pieces of text between any of the separator characters:
// split("a,,b:c", ",:") is {"a", "b", "c"}.
std::vector<std::string> split(std::string_view text, std::string_view separators);
// Every piece between separator characters, empty ones kept:
// componentsSeparatedBy("/a//b", '/') is {"", "a", "", "b"}.
std::vector<std::string> componentsSeparatedBy(std::string_view text, char separator);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace base::str
