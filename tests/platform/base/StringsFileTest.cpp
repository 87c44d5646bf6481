/*
 * Tests StringsFile::parse, which reads key/value text into a Table from UTF-8 or from UTF-16
 * marked by a byte order mark. Valid inputs must give exactly the expected table, and broken ones
 * must give std::nullopt with an error naming the line where parsing failed. The utf16 helper
 * turns a UTF-16 string into bytes in either byte order, so one text checks both decodings.
 */
#include "platform/base/StringsFile.h"

#include <gtest/gtest.h>

using base::StringsFile;
using Table = base::StringsFile::Table;

namespace {

// Writes the byte order mark, then splits each code unit into its high and low byte in the chosen
// order; characters beyond 16 bits are already two units in a u16string.
std::string utf16(const std::u16string& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

}  // namespace

// Per the cases, a key with no value maps to itself, a later duplicate replaces an earlier one, an
// unknown escape keeps its character, and each lone surrogate becomes the same three-byte
// sequence.
TEST(StringsFile, ParsesEntriesCommentsAndEscapes) {
  const struct {
    const char* name;
    std::string input;
    Table expected;
  } cases[] = {
      {"empty file", "", {}},
      {"only comments", "/* a */\n// b\n/* c\n d */", {}},
      {"one pair", R"("BtnBack" = "Back";)", {{"BtnBack", "Back"}}},
      {"no spaces", R"("a"="1";"b"="2";)", {{"a", "1"}, {"b", "2"}}},
      {"comments between tokens", "\"a\" /* x */ = // y\n \"b\" /**/ ; // end", {{"a", "b"}}},
      {"comment markers inside strings", R"("a" = "/* not */ // either";)", {{"a", "/* not */ // either"}}},
      {"escapes", R"("k" = "a\nb\tc\rd\"e\\f\'g";)", {{"k", "a\nb\tc\rd\"e\\f'g"}}},
      {"unknown escape keeps the character", R"("k" = "\q\/";)", {{"k", "q/"}}},
      {"\\U escapes", R"("k" = "\U00e9\u4E2D";)", {{"k", "\xC3\xA9\xE4\xB8\xAD"}}},
      {"surrogate pair", R"("k" = "\UD83D\UDE00!";)", {{"k", "\xF0\x9F\x98\x80!"}}},
      {"lone surrogates", R"("k" = "\UD83Dx\uDE00";)", {{"k", "\xEF\xBF\xBDx\xEF\xBF\xBD"}}},
      {"unquoted words", "Title = Value_1.2;\nkey-2 = \"x\";", {{"Title", "Value_1.2"}, {"key-2", "x"}}},
      {"lone key maps to itself", R"("Same";)", {{"Same", "Same"}}},
      {"later entry wins", R"("a" = "1"; "a" = "2";)", {{"a", "2"}}},
      {"raw line break in a value", "\"a\" = \"one\ntwo\";", {{"a", "one\ntwo"}}},
      {"UTF-8 text and spaces in keys",
       "\"Menu \xE6\x96\x87\" = \"\xE6\x96\x87\xE4\xBB\xB6\";",
       {{"Menu \xE6\x96\x87", "\xE6\x96\x87\xE4\xBB\xB6"}}},
      {"byte order mark", "\xEF\xBB\xBF\"a\" = \"b\";", {{"a", "b"}}},
      {"empty strings", R"("" = "";)", {{"", ""}}},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(StringsFile::parse(c.input, &error), c.expected) << c.name << ": " << error;
  }
}

TEST(StringsFile, ReadsUtf16InBothByteOrders) {
  // The non-ASCII comment and the character beyond 16 bits make decoding, surrogate pairing and
  // comment skipping all run on UTF-16 input.
  const std::u16string text = u"/* \u00e9 */\n\"Back\" = \"Zur\u00fcck \U0001F600\";\n";
  const Table expected{{"Back",
                        "Zur\xC3\xBC"
                        "ck \xF0\x9F\x98\x80"}};
  std::string error;
  EXPECT_EQ(StringsFile::parse(utf16(text, false), &error), expected) << error;
  // The same table is expected from both byte orders.
  EXPECT_EQ(StringsFile::parse(utf16(text, true), &error), expected) << error;
}

TEST(StringsFile, ReportsTheLineOfEachSyntaxError) {
  const struct {
    const char* name;
    std::string input;
    const char* expected;  // in the error text
  } cases[] = {
      {"unterminated string", "\"a\" = \"b\";\n\"c\" = \"d;\n\n", "line 2: unterminated string"},
      {"quote missing mid-file", "\"a\" = \"b;\n\"c\" = \"d\";", "line 2: expected ';'"},
      {"missing ';'", "\"a\" = \"b\"\n\"c\" = \"d\";", "line 2: expected ';'"},
      {"missing ';' at the end", "\"a\" = \"b\"", "line 1: expected ';'"},
      {"missing '='", "\n\n\"a\" \"b\";", "line 3: expected '='"},
      {"missing key", "= \"b\";", "line 1: expected a key"},
      {"missing value", "\"a\" = ;", "line 1: expected a value"},
      {"stray text", "\"a\" = \"b\";\n\n!!", "line 3: expected a key"},
      {"stray word", "\"a\" = \"b\"; stray", "line 1: expected '='"},
      {"unterminated comment", "\"a\" = \"b\";\n/* never closed", "line 2: unterminated comment"},
      {"short \\U escape", "\"a\" = \"\\U12G4\";", "line 1: \\U must be followed"},
      {"backslash at the end", "\"a\" = \"b\\", "line 1: unterminated string"},
      {"odd UTF-16 length", "\xFF\xFE\x41", "odd number of bytes"},
      {"unpaired UTF-16 surrogate", utf16(u"\"a\" = \"\xD800\";", false), "unpaired surrogate"},
  };
  for (const auto& c : cases) {
    std::string error;
    // Any syntax error drops the whole table instead of returning the entries read before it.
    EXPECT_EQ(StringsFile::parse(c.input, &error), std::nullopt) << c.name;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": got \"" << error << '"';
  }
}
