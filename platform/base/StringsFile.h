#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Localized string tables:
//
//   /* Shown on the back button */
//   "BtnBack" = "Back";
//   Title = "Line one\nline two";   // unquoted words may be keys or values
//   "Same";                         // a lone key maps to itself
//
// Quoted strings understand \n \t \r \" \\ \' \a \b \f \v and \Uxxxx or
// \uxxxx (UTF-16 code units; a surrogate pair makes one character, a lone
// surrogate becomes U+FFFD); any other escaped character stands for itself.
// Unquoted words are letters, digits and _ . - + $ : /. The bytes may be UTF-8
// (with or without a byte order mark) or UTF-16 with a byte order mark. A
// later entry replaces an earlier one with the same key.
class StringsFile {
 public:
  using Table = std::map<std::string, std::string>;

  StringsFile() = delete;

  // nullopt on a syntax error ("line N: what" in error) or an encoding error.
  static std::optional<Table> parse(std::string_view bytes, std::string* error = nullptr);

  // The bytes as UTF-8: a UTF-8 byte order mark is dropped, UTF-16 with a byte
  // order mark is converted. nullopt for malformed UTF-16.
  static std::optional<std::string> toUtf8(std::string_view bytes, std::string* error = nullptr);
};

}  // namespace base
