/*
 * Table-driven tests of the str helpers that read the leading number of a text and format numbers
 * back. expectAllTables runs every table; it is called once in the default locale and once under a
 * comma-decimal locale, so the same expected values show that neither parsing nor formatting
 * follows the thread locale. Further tests cover shortest round-trip formatting, float parsing,
 * ASCII-only trimming and case folding, and splitting on a set of separator characters.
 */
#include "platform/base/StringUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "tests/platform/base/ScopedProcessState.h"

namespace str = base::str;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

struct IntCase {
  const char* text;
  std::int64_t expected;
};

// intValue skips leading whitespace, takes one optional sign and decimal digits, stops at the
// first other character, and clamps: "2147483648" gives INT_MAX. Text with no digits, "- 5", "+-5"
// and the "0x" form all give 0, and "12.9" stops at '.', giving 12.
const IntCase kIntCases[] = {
    {"42", 42},
    {"  -17xyz", -17},
    {"+5", 5},
    {"\t\n\r 9 apples", 9},
    {"007", 7},
    {"12.9", 12},
    {"abc", 0},
    {"", 0},
    {"- 5", 0},
    {"+-5", 0},
    {"0x1F", 0},
    {"2147483647", INT_MAX},
    {"2147483648", INT_MAX},
    {"-2147483648", INT_MIN},
    {"-2147483649", INT_MIN},
    {"99999999999999999999999", INT_MAX},
};

// The same rules at 64 bits: one past either end clamps to that end, and a 24-digit value clamps
// to kI64Max.
const IntCase kInt64Cases[] = {
    {" 42abc", 42},
    {"123456789012", 123456789012},
    {"-123456789012", -123456789012},
    {"9223372036854775807", kI64Max},
    {"9223372036854775808", kI64Max},
    {"-9223372036854775808", kI64Min},
    {"-9223372036854775809", kI64Min},
    {"184467440737095516150000", kI64Max},
    {"x1", 0},
};

struct DoubleCase {
  const char* text;
  double expected;
};

// No inf, nan or hex forms are read, so each gives 0. Overflow gives a signed infinity and
// "1e-400" underflows to 0. An exponent marker without digits is ignored, so "2e+x" reads as 2,
// and "1 000.5" stops at the space, giving 1.
const DoubleCase kDoubleCases[] = {
    {"1.5", 1.5},
    {"1,5", 1.0},  // the decimal mark is always '.'
    {"  -2.25e2x", -225.0},
    {".5", 0.5},
    {"-.5", -0.5},
    {"5.", 5.0},
    {"0.1", 0.1},
    {"00012.5000", 12.5},
    {"+3", 3.0},
    {"1e-2", 0.01},
    {"1E+3", 1000.0},
    {"2e", 2.0},  // an exponent needs digits
    {"2e+", 2.0},
    {"2e+x", 2.0},
    {".", 0.0},
    {"abc", 0.0},
    {"", 0.0},
    {"inf", 0.0},
    {"nan", 0.0},
    {"0x10", 0.0},
    {"1e400", kInf},
    {"-1e400", -kInf},
    {"1e-400", 0.0},
    {"0e99999999999999", 0.0},
    {"123456789012345678901234567890", 1.2345678901234568e29},
    {"1 000.5", 1.0},
};

struct BoolCase {
  const char* text;
  bool expected;
};

// Per the table, "Y", "T", "yes" and "true" count as true in either case; other texts count as
// true when their leading integer is non-zero, so "-1" and "0009" are true while "-0", "000" and
// "0 1" (parsing stops at the space) are false.
const BoolCase kBoolCases[] = {
    {"YES", true},  {"yes", true},    {"Y", true},    {"true", true}, {"T", true},    {"t", true},
    {"1", true},    {"-1", true},     {"+007", true}, {"  9", true},  {"0009", true}, {"NO", false},
    {"no", false},  {"false", false}, {"0", false},   {"000", false}, {"-0", false},  {"", false},
    {"   ", false}, {"x", false},     {"N", false},   {"f", false},   {"0 1", false}, {"+-1", false},
};

struct FormatCase {
  double value;
  int precision;
  const char* expected;
};

// Precision -1 asks for the shortest text that reads back as the same double; other precisions
// give that many fixed digits, and "-0.00" shows the sign is kept when rounding reaches zero.
const FormatCase kFormatCases[] = {
    {0.1, -1, "0.1"},
    {1.0, -1, "1"},
    {-2.5, -1, "-2.5"},
    {1e300, -1, "1e+300"},
    {123456.75, -1, "123456.75"},
    {1.0 / 3.0, 2, "0.33"},
    {1.26, 1, "1.3"},
    {-0.004, 2, "-0.00"},
    {1e20, 2, "100000000000000000000.00"},
    {0.1, 20, "0.10000000000000000555"},
    {7.0, 0, "7"},
};

// Every table, so the same checks can run under another locale.
void expectAllTables() {
  for (const auto& c : kIntCases) {
    EXPECT_EQ(str::intValue(c.text), c.expected) << '"' << c.text << '"';
    // Bounds are left out because a clamped int result would differ from the int64 one:
    // "2147483648" gives INT_MAX from intValue but 2147483648 from integerValue.
    if (c.expected > INT_MIN && c.expected < INT_MAX) {  // not clamped: the same for int64
      EXPECT_EQ(str::integerValue(c.text), c.expected) << '"' << c.text << '"';
    }
  }
  for (const auto& c : kInt64Cases) EXPECT_EQ(str::integerValue(c.text), c.expected) << '"' << c.text << '"';
  for (const auto& c : kDoubleCases) EXPECT_EQ(str::doubleValue(c.text), c.expected) << '"' << c.text << '"';
  for (const auto& c : kBoolCases) EXPECT_EQ(str::boolValue(c.text), c.expected) << '"' << c.text << '"';
  for (const auto& c : kFormatCases)
    EXPECT_EQ(str::formatDouble(c.value, c.precision), c.expected) << c.value << " precision " << c.precision;
  EXPECT_EQ(str::formatInteger(-1234567), "-1234567");
  EXPECT_EQ(str::formatInteger(kI64Min), "-9223372036854775808");
}

}  // namespace

TEST(StringUtil, ParsesLeadingNumbersAndFormatsByTheTables) { expectAllTables(); }

TEST(StringUtil, ParsingIgnoresTheThreadLocale) {
  testsupport::ScopedCommaDecimalLocale comma;
  // Skips rather than fails when the locale cannot be built on this machine.
  if (!comma.active()) {
    GTEST_SKIP() << "cannot build a comma-decimal locale (localedef missing?)";
  }
  expectAllTables();
}

TEST(StringUtil, ShortestFormReadsBackAsTheSameDouble) {
  for (double value :
       {0.1, 1.0 / 3.0, -2.0 / 7.0, 1e-310, 5e-324, 1.7976931348623157e308, 123456789.125, 9007199254740993.0, -0.0}) {
    std::string text = str::formatDouble(value);
    EXPECT_EQ(str::doubleValue(text), value) << text;
    // Needed because -0.0 == 0.0, so the equality above cannot tell the two zeros apart.
    EXPECT_EQ(std::signbit(str::doubleValue(text)), std::signbit(value)) << text;
  }
}

TEST(StringUtil, FloatValueRoundsToFloatAndOverflowsToInfinity) {
  EXPECT_EQ(str::floatValue("0.1"), 0.1f);
  EXPECT_EQ(str::floatValue("-2.5e1"), -25.0f);
  // 1e39 is beyond the float range, so the result is infinity even though the double read is
  // finite.
  EXPECT_EQ(str::floatValue("1e39"), std::numeric_limits<float>::infinity());
}

TEST(StringUtil, TrimAndCaselessComparisonUseAsciiOnly) {
  EXPECT_EQ(str::trim(" \t yes \r\n"), "yes");
  EXPECT_EQ(str::trim("   "), "");
  EXPECT_TRUE(str::equalsIgnoringCase("TrUe", "true"));
  EXPECT_FALSE(str::equalsIgnoringCase("true", "tru"));
  EXPECT_FALSE(str::equalsIgnoringCase("\xC3\x89", "\xC3\xA9"));  // É and é: not ASCII, compared exactly
}

TEST(StringUtil, SplitKeepsOnlyNonEmptyPieces) {
  using V = std::vector<std::string>;
  // Each character of the second argument is a separator on its own, and runs of separators leave
  // no empty pieces.
  EXPECT_EQ(str::split("a,,b:c", ",:"), (V{"a", "b", "c"}));
  EXPECT_EQ(str::split("zh-Hans_CN", "-_"), (V{"zh", "Hans", "CN"}));
  EXPECT_EQ(str::split("", ","), V{});
  EXPECT_EQ(str::split(",,", ","), V{});
  EXPECT_EQ(str::split("solo", ","), V{"solo"});
}
