/*
 * Exercises the property-list reader and writers by turning Value trees into XML or binary and
 * parsing them back, and by feeding hand-written, cut, corrupted or over-nested input to
 * PropertyList::parse. Most checks compare whole Value trees with operator==, so a difference
 * anywhere in a nested dictionary fails the test. The shared sample() tree gives each round trip
 * the same breadth of types. A rejection is confirmed by parse returning std::nullopt and, where
 * an error string is passed, by that string being non-empty or holding a keyword such as "deep".
 * The last test writes and reads a real file in a temporary folder under a fixed umask.
 */
#include "platform/base/PropertyList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <random>

#include "tests/platform/base/ScopedProcessState.h"
#include "tests/support/TempDir.h"
#include "tests/platform/base/ValuePrinter.h"

using base::PropertyList;
using base::Value;

namespace {

// Every type, nested, with the awkward values: extremes, markup characters,
// zero and high bytes, a date before 2001.
Value sample() {
  // Built fresh on each call, so a test can call it once to write and once to compare and get two
  // equal trees. The hand-written XML test shows base::Date counts seconds from the start of 2001
  // (2001-01-02 reads as 86400), so -86400 * 365 lands 365 days before that point.
  return Value(Value::Dictionary{
      {"yes", true},
      {"no", false},
      {"zero", 0},
      {"negative", -42},
      {"max", std::numeric_limits<std::int64_t>::max()},
      {"min", std::numeric_limits<std::int64_t>::min()},
      {"tenth", 0.1},
      {"huge", 1e300},
      {"negativeReal", -0.5},
      {"text", "a < b && c > \"d\" 'e' \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"empty", ""},
      {"bytes", Value::Data{0, 1, 0x7f, 0x80, 0xff, 0}},
      {"noBytes", Value::Data{}},
      {"when", base::Date{756000000}},
      {"before2001", base::Date{-86400.0 * 365}},
      {"list", Value::Array{1, "two", 3.5, Value::Array{}, Value::Dictionary{{"deep", Value::Array{true}}}}},
      {"dict", Value::Dictionary{{"inner key & <markup>", "v"}, {"empty", Value::Dictionary{}}}},
  });
}

}  // namespace

TEST(PropertyList, EveryTypeRoundTripsThroughXmlAndBinary) {
  const Value value = sample();
  std::string xml = PropertyList::toXml(value);
  // rfind with start position 0 can only match at the very beginning, so this is a prefix check:
  // it yields 0 when the text starts with "<?xml" and npos otherwise.
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  std::string error;
  // The error text is streamed only when the comparison fails, to show why parsing stopped.
  EXPECT_EQ(PropertyList::parse(xml, &error), value) << error;

  std::string binary = PropertyList::toBinary(value);
  EXPECT_EQ(binary.rfind("bplist00", 0), 0u);
  EXPECT_EQ(PropertyList::parse(binary, &error), value) << error;
}

TEST(PropertyList, BinaryKeepsMicrosecondsAndXmlWholeSeconds) {
  const Value date(base::Date{1000.25});
  EXPECT_EQ(PropertyList::parse(PropertyList::toBinary(date)), date);
  // XML dates carry whole seconds only, so the quarter second of 1000.25 is lost and 1000 comes
  // back, while the binary form keeps it.
  EXPECT_EQ(PropertyList::parse(PropertyList::toXml(date)), Value(base::Date{1000}));
}

TEST(PropertyList, ReadsEveryElementOfHandWrittenXml) {
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>t</key><true/>
  <key>f</key><false/>
  <key>i</key><integer>-7</integer>
  <key>r</key><real>2.5</real>
  <key>s</key><string>x &amp; y</string>
  <key>d</key><date>2001-01-02T00:00:00Z</date>
  <key>b</key><data>AAEC/w==</data>
  <key>a</key><array><integer>1</integer><string>2</string></array>
</dict>
</plist>)";
  // Each entry mirrors one element of the XML above, with "&amp;" decoded to '&' and the date one
  // day past the 2001 reference stored as 86400 seconds.
  const Value expected(Value::Dictionary{
      {"t", true},
      {"f", false},
      {"i", -7},
      {"r", 2.5},
      {"s", "x & y"},
      {"d", base::Date{86400}},
      {"b", Value::Data{0, 1, 2, 0xff}},
      {"a", Value::Array{1, "2"}},
  });
  std::string error;
  EXPECT_EQ(PropertyList::parse(xml, &error), expected) << error;
}

TEST(PropertyList, NullIsLeftOutBecauseTheFormatCannotHoldIt) {
  // Nulls are dropped both as dictionary values and as array elements, so "list" shrinks from two
  // items to one.
  const Value withNulls(Value::Dictionary{{"keep", 1}, {"drop", Value()}, {"list", Value::Array{Value(), 2}}});
  const Value expected(Value::Dictionary{{"keep", 1}, {"list", Value::Array{2}}});
  EXPECT_EQ(PropertyList::parse(PropertyList::toXml(withNulls)), expected);
  // A null root has nothing to write, and what comes back is an empty dictionary rather than a
  // null.
  EXPECT_EQ(PropertyList::parse(PropertyList::toXml(Value())), Value(Value::Dictionary{}));
}

TEST(PropertyList, RejectsDamagedInputWithAReason) {
  const std::string xml = PropertyList::toXml(sample());
  const std::string binary = PropertyList::toBinary(sample());
  // A rejection needs both halves: no value, and a non-empty reason.
  auto expectRejected = [](std::string_view bytes, const std::string& what) {
    std::string error;
    EXPECT_EQ(PropertyList::parse(bytes, &error), std::nullopt) << what;
    EXPECT_FALSE(error.empty()) << what;
  };

  expectRejected("", "empty");
  expectRejected("hello world", "plain text");
  expectRejected("<plist><dict><key>a</key><integer>1</integer>", "unclosed dict");
  // Every cut before the root's closing tag; what follows it carries no data.
  const size_t rootEnd = xml.rfind("</dict>");
  // Lengths 0, 7, 14, ... up to rootEnd; length 0 repeats the empty-input case.
  for (size_t length = 0; length < rootEnd; length += 7)
    expectRejected(xml.substr(0, length), "xml cut at " + std::to_string(length));
  // Every proper prefix of the binary form, from zero bytes up to one byte short, must be refused.
  for (size_t length = 0; length < binary.size(); ++length)
    expectRejected(binary.substr(0, length), "binary cut at " + std::to_string(length));

  // A fixed seed makes a failing round repeat exactly on the next run.
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    // The length runs from 1 to 300 bytes, so the input is never empty.
    std::string noise(1 + random() % 300, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    expectRejected(noise, "random bytes, round " + std::to_string(round));
    // Prefixing the signature written by toBinary keeps these bytes from being turned away on the
    // signature check alone.
    expectRejected("bplist00" + noise, "binary header and random bytes, round " + std::to_string(round));
  }
}

TEST(PropertyList, SurvivesCorruptedBytesInsideValidLists) {
  // Flipped bytes may still form a valid list; the point is that nothing
  // crashes and every answer is either a value or an error.
  std::mt19937 random(99);
  for (const std::string& good : {PropertyList::toXml(sample()), PropertyList::toBinary(sample())}) {
    for (int round = 0; round < 500; ++round) {
      std::string bytes = good;
      // One to four writes, each putting a random byte at a random position; a write may repeat
      // the byte already there.
      for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
        bytes[random() % bytes.size()] = static_cast<char>(random());
      std::string error;
      auto value = PropertyList::parse(bytes, &error);
      // Only the contract is checked: either a value or a non-empty error.
      EXPECT_TRUE(value.has_value() || !error.empty());
    }
  }
}

TEST(PropertyList, RejectsXmlNestedDeeperThanAnyWrittenList) {
  auto nested = [](int levels) {
    std::string xml;
    for (int i = 0; i < levels; ++i) xml += "<array>";
    for (int i = 0; i < levels; ++i) xml += "</array>";
    return xml;
  };
  // 200 levels are accepted and 201 refused below, so the depth limit sits exactly between them.
  EXPECT_TRUE(PropertyList::parse("<plist>" + nested(200) + "</plist>").has_value());
  for (int levels : {201, 600, 1000000}) {
    std::string error;
    // A million levels must be refused with the same reason as 201.
    EXPECT_EQ(PropertyList::parse("<plist>" + nested(levels) + "</plist>", &error), std::nullopt) << levels;
    EXPECT_NE(error.find("deep"), std::string::npos) << error;
  }
  // 2000 pairs put 4000 empty children at depth two, showing the limit counts nesting and not the
  // number of elements.
  std::string wide = "<plist><array>";
  for (int i = 0; i < 2000; ++i) wide += "<array/><dict/>";
  auto value = PropertyList::parse(wide + "</array></plist>");
  ASSERT_TRUE(value && value->isArray());
  // Each "<array/>" and each "<dict/>" becomes its own child, 2 * 2000 = 4000.
  EXPECT_EQ(value->asArray()->size(), 4000u);
}

// Closing tags that are not markup must not pay for real opening ones: a
// file like this once took the process down on every start.
TEST(PropertyList, ClosingTagsInsideCommentsAndTextDoNotHideDeepNesting) {
  // Each case places 200000 "</array>" where the parser must not read them as markup, then opens
  // 200000 real arrays; counting the hidden closers would make the depth look shallow and let the
  // real nesting through.
  constexpr int kLevels = 200000;
  std::string closers, escapedClosers;
  for (int i = 0; i < kLevels; ++i) closers += "</array>";
  // '<' is written as "&lt;" here because XML does not allow a raw '<' inside an attribute value.
  for (int i = 0; i < kLevels; ++i) escapedClosers += "&lt;/array>";
  std::string opened;
  for (int i = 0; i < kLevels; ++i) opened += "<array>";
  const struct {
    const char* name;
    std::string before;
  } cases[] = {
      {"comment", "<!-- " + closers + " -->"},
      {"processing instruction", "<?note " + closers + " ?>"},
      {"DOCTYPE internal subset", "<!DOCTYPE plist [ <!-- " + closers + " --> ]>"},
      {"attribute value", "<plist note=\"" + escapedClosers + "\">"},
  };
  for (const auto& c : cases) {
    std::string xml = c.before;
    // The attribute-value case already begins with its own <plist element, so no second one is
    // added.
    if (!xml.starts_with("<plist")) xml += "<plist>";
    xml += opened + "</plist>";
    std::string error;
    EXPECT_EQ(PropertyList::parse(xml, &error), std::nullopt) << c.name;
    EXPECT_NE(error.find("deep"), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  // The input is never closed, yet the depth error is still expected, so the limit must trip while
  // the arrays are being opened rather than at the end of input.
  EXPECT_EQ(PropertyList::parse("<plist><array><string><![CDATA[" + closers + "]]></string>" + opened, &error),
            std::nullopt);
  EXPECT_NE(error.find("deep"), std::string::npos) << error;
}

// The cases below show integers accept a "0x" prefix and a '+' sign, numbers and data tolerate
// surrounding whitespace, a repeated key keeps its last value, and any entity declared in a
// DOCTYPE is refused.
TEST(PropertyList, ReadsXmlMarkupAndRefusesEntitiesFromOutside) {
  const struct {
    const char* name;
    std::string xml;
    std::optional<Value> expected;
  } cases[] = {
      {"CDATA and comments inside a string", "<plist><string>a<!-- x --><![CDATA[<b>&]]></string></plist>",
       Value("a<b>&")},
      {"character references", "<plist><string>&#233;&#x4E2D;&lt;&gt;&quot;&apos;</string></plist>",
       Value("\xC3\xA9\xE4\xB8\xAD<>\"'")},
      {"bare value, no plist element", "<array><integer>0x10</integer><integer>+3</integer></array>",
       Value(Value::Array{16, 3})},
      {"whitespace around numbers and data", "<array><real> 1e3 </real><data>\n AAE=\n</data></array>",
       Value(Value::Array{1000.0, Value::Data{0, 1}})},
      {"duplicate key keeps the last", "<dict><key>k</key><true/><key>k</key><false/></dict>",
       Value(Value::Dictionary{{"k", false}})},
      {"external entity", "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><string>&x;</string>",
       std::nullopt},
      {"internal entity", "<!DOCTYPE plist [<!ENTITY x \"y\">]><string>&x;</string>", std::nullopt},
      {"key without value", "<dict><key>k</key></dict>", std::nullopt},
      {"value without key", "<dict><true/></dict>", std::nullopt},
      {"two values at the top", "<plist><true/><false/></plist>", std::nullopt},
      {"markup inside a string", "<string>a<b/></string>", std::nullopt},
      {"unknown element", "<plist><set/></plist>", std::nullopt},
      {"bad integer", "<integer>12ab</integer>", std::nullopt},
      {"integer out of range", "<integer>-9223372036854775809</integer>", std::nullopt},
      {"bad date", "<date>2001-13-01T00:00:00Z</date>", std::nullopt},
      {"bad base64", "<data>AA*A</data>", std::nullopt},
  };
  // Every case runs even after a failure, and the case name is printed with the error.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(PropertyList::parse(c.xml, &error), c.expected) << c.name << ": " << error;
    // A reason is required only when the case is meant to be rejected.
    if (!c.expected) {
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

// <data> is standard base64 as writers lay it out: wrapped in lines and
// indented, with or without its padding.
TEST(PropertyList, DataIsStandardBase64InAnyLayout) {
  // Worked cases: "AAAAB" leaves one character, six bits, which cannot make a byte; in "AB==" A is
  // 0 and B is 1, and of the 12 bits only 8 form the byte, so B's low 0001 is left over and
  // non-zero.
  const struct {
    const char* name;
    std::string base64;
    std::optional<Value::Data> expected;
  } cases[] = {
      {"empty", "", Value::Data{}},
      {"padded", "AAEC/w==", Value::Data{0, 1, 2, 0xff}},
      {"padding left out", "AAEC/w", Value::Data{0, 1, 2, 0xff}},
      {"one pad of two left out", "AAEC/w=", Value::Data{0, 1, 2, 0xff}},
      {"wrapped and indented lines", "\n\tAAEC\r\n\t/+7/\n\tAA==\n", Value::Data{0, 1, 2, 0xff, 0xee, 0xff, 0}},
      {"whitespace inside the padding", "AA= \n=", Value::Data{0}},
      {"only padding", "==", Value::Data{}},
      {"URL-safe alphabet", "AA-_", std::nullopt},
      {"character outside the alphabet", "AA.A", std::nullopt},
      {"data after the padding", "AA==AAAA", std::nullopt},
      {"a lone last character", "AAAAB", std::nullopt},
      {"bits left over in the last character", "AB==", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto parsed = PropertyList::parse("<plist><data>" + c.base64 + "</data></plist>", &error);
    // The expected bytes are wrapped in a Value so the optional comparison is against what parse
    // returns.
    EXPECT_EQ(parsed, c.expected ? std::optional<Value>(Value(*c.expected)) : std::nullopt) << c.name << ": " << error;
  }
}

// Strings are bytes (a file name need not be UTF-8, a title may hold control
// characters): whatever the writer puts in a file reads back the same.
TEST(PropertyList, StringsOfAnyBytesRoundTripThroughXml) {
  // Bytes 1 to 255; NUL is covered by the "nul" entry, built with an explicit length of 11 so the
  // embedded zero does not end the string.
  std::string everyByte;
  for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
  const std::string texts[] = {
      everyByte,
      "line\r\nbreaks\r",
      std::string("nul\0inside", 11),
      "]]> and <![CDATA[",
      "\xC3(\xE2\x82\xF0\x9F\x98\xC0\xAF\xED\xA0\x80",  // broken, overlong and surrogate sequences
      "\xF4\x8F\xBD\x81 \xEF\xBF\xBE",                  // U+10FF41 and U+FFFE as themselves
  };
  for (const std::string& text : texts) {
    // The same text serves as key and as array element, so both paths through the writer are
    // checked.
    const Value value(Value::Dictionary{{text, Value::Array{text}}});
    std::string error;
    EXPECT_EQ(PropertyList::parse(PropertyList::toXml(value), &error), value) << error;
  }
}

TEST(PropertyList, RealsIgnoreTheThreadLocale) {
  // Skips rather than fails when the locale cannot be built on this machine.
  testsupport::ScopedCommaDecimalLocale comma;
  if (!comma.active()) {
    GTEST_SKIP() << "cannot build a comma-decimal locale (localedef missing?)";
  }
  const Value value(Value::Dictionary{{"r", 1.25}});
  // The writer must emit "1.25", not the locale's "1,25".
  EXPECT_NE(PropertyList::toXml(value).find("<real>1.25</real>"), std::string::npos);
  EXPECT_EQ(PropertyList::parse("<plist><real>2.5</real></plist>"), Value(2.5));
  // The sample holds 0.1, 1e300 and -0.5, whose text forms would change under a comma decimal
  // mark.
  EXPECT_EQ(PropertyList::parse(PropertyList::toXml(sample())), sample());
}

TEST(PropertyList, WritesFilesWithTheModeAndReadsThemBack) {
  testsupport::TempDir dir;
  // A umask of 077 would clear the group and other bits of a plain create, so a 0644 result shows
  // writeFile sets the mode itself.
  testsupport::ScopedUmask umask(077);
  const std::string path = dir.file("list.plist");
  std::string error;
  ASSERT_TRUE(PropertyList::writeFile(path, sample(), 0644, &error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 07777 keeps the permission and special bits and drops the file-type bits that
  // stat also reports.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(PropertyList::readFile(path, &error), sample()) << error;

  EXPECT_EQ(PropertyList::readFile(dir.file("missing.plist"), &error), std::nullopt);
  // The error carries the operating system's text for a missing file.
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}
