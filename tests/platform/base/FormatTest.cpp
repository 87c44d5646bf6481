/*
 * Checks base::stringWithFormat against expected texts and against the C library's snprintf. The
 * cases cover screen texts, flags, widths and precisions on every number kind, length modifiers,
 * positional arguments, the %@ object conversion, long results, broken conversions and
 * independence from the thread locale. Each case is a Row built by the ROW macro, which formats
 * once and keeps the format for failure messages; expectRows then compares the rows. cPrintf
 * supplies the C library's reference text. The locale test may compile a locale into a temporary
 * folder, and it restores LOCPATH and the thread locale before checking.
 */
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Format.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using base::stringWithFormat;

namespace {

// One case: the format shown on failure, the formatter's result and the text it must equal.
struct Row {
  const char* format;
  std::string got;
  std::string expected;
};

// ROW(expected, format, args...) formats once and keeps the format for the
// failure message.
#define ROW(expected, ...) \
  Row { FIRST_ARG(__VA_ARGS__, ""), stringWithFormat(__VA_ARGS__), expected }
// ROW appends "" to its arguments, so a row holding only a format, such as ROW("", ""), still
// hands FIRST_ARG a second argument and yields the format "".
#define FIRST_ARG(first, ...) first

// Uses EXPECT rather than ASSERT, so every row is checked and each failure names its format.
void expectRows(const std::vector<Row>& rows) {
  for (const auto& r : rows) EXPECT_EQ(r.got, r.expected) << "format: \"" << r.format << "\"";
}

template <typename T>
std::string cPrintf(const char* format, T value) {
  // The reference result goes through a 512-byte buffer, so only outputs shorter than that are
  // compared with it; the long cases in LongResultsAreNotCut use literal texts instead.
  char buf[512];
  snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

TEST(Format, TextsTheScreensWrite) {
  std::string name = "Intro.mkv";
  expectRows({
      ROW("3 files", "%d %@", 3, "files"),
      ROW("Intro.mkv — 12", "%@%@", name, std::string(" — 12")),
      ROW("1.500000", "%f", 1.5),
      ROW("01:02:03", "%02d:%02d:%02d", 1, 2, 3),
      ROW("1:02:03", "%d:%02d:%02d", 1, 2, 3),
      ROW("1.5x", "%.1fx", 1.5),
      ROW("0.8x", "%.1fx", 0.75),
      ROW("-9223372036854775808", "%lld", LLONG_MIN),
      ROW("Intro.mkv", "%s", name),
      ROW("100%", "%d%%", 100),
      ROW("no conversions", "no conversions"),
      ROW("", ""),
  });
}

// The C library is the reference for every flag, width and precision on
// every number kind; the formatter passes them through, so any difference
// is a fault in parsing or in rebuilding the conversion.
TEST(Format, MatchesTheCLibraryForFlagsWidthAndPrecision) {
  const char* intFormats[] = {"%d", "%i", "%5d|", "%-5d|", "%+d", "% d", "%05d", "%.3d", "%8.3d|", "%-+6d|",
                              "%u", "%x", "%#x",  "%X",    "%#X", "%o",  "%#o",  "%08x", "%.0d|",  "%'d"};
  // INT_MIN and INT_MAX test the sign and the widest digits of every int conversion, including %x
  // and %o of negatives.
  const int ints[] = {0, 1, -1, 42, -42, 123456, INT_MIN, INT_MAX};
  for (const char* fmt : intFormats)
    for (int v : ints) EXPECT_EQ(stringWithFormat(fmt, v), cPrintf(fmt, v)) << fmt << " of " << v;

  const char* doubleFormats[] = {"%f", "%.0f",  "%#.0f", "%10.3f|", "%-10.2e|", "%+g", "%G", "%#g",  "%e",
                                 "%E", "%.10g", "%a",    "%A",      "%010.2f",  "% f", "%F", "%.15g"};
  // Signed zero, both infinities and NaN are included because the C library spells them specially
  // ("-0.000000", "inf", "nan").
  const double doubles[] = {0.0, -0.0, 1.5, -2.25, 1e20, 1e-5, 123456789.125, 0.1, INFINITY, -INFINITY, NAN};
  for (const char* fmt : doubleFormats)
    for (double v : doubles) EXPECT_EQ(stringWithFormat(fmt, v), cPrintf(fmt, v)) << fmt << " of " << v;

  const char* stringFormats[] = {"%s", "%10s|", "%-10s|", "%.3s|", "%5.1s|", "%.0s|"};
  for (const char* fmt : stringFormats)
    for (const char* v : {"", "a", "hello", "longer than ten"})
      EXPECT_EQ(stringWithFormat(fmt, v), cPrintf(fmt, v)) << fmt << " of " << v;

  // %c takes width and padding like any conversion: 'b' left-aligned in 3 gives "b  " and 'c'
  // right-aligned gives "  c".
  EXPECT_EQ(stringWithFormat("%c%-3c|%3c", 'a', 'b', 'c'), "ab  |  c");
}

// A length modifier narrows the value before printing: %hhd of 300 gives 300 - 256 = 44, and %hd
// of 70000 gives 70000 - 65536 = 4464. Without a modifier, the argument's own width decides: %x of
// int64_t(-1) gives sixteen f's, %x of int8_t(-1) gives eight, %d of UINT32_MAX reads its bits as
// -1, and %d of int64_t 5000000000 is not cut to 32 bits.
TEST(Format, LengthModifiersNarrowAndPlainConversionsKeepTheArgumentsWidth) {
  expectRows({
      ROW("44", "%hhd", 300),
      ROW("255", "%hhu", -1),
      ROW("4464", "%hd", 70000),
      ROW("65535", "%hu", -1),
      ROW("ffffffff", "%x", -1),
      ROW("ffffffffffffffff", "%x", int64_t(-1)),
      ROW("ffffffffffffffff", "%lx", -1),
      ROW("ff", "%x", uint8_t(255)),
      ROW("ffffffff", "%x", int8_t(-1)),
      ROW("-1", "%d", UINT32_MAX),
      ROW("4294967295", "%u", -1),
      ROW("200", "%d", static_cast<unsigned char>(200)),
      ROW("5000000000", "%d", int64_t(5000000000)),
      ROW("705032704", "%u", static_cast<uint32_t>(5000000000u)),
      ROW("18446744073709551615", "%zu", SIZE_MAX),
      ROW("-9223372036854775807", "%jd", INTMAX_MIN + 1),
      ROW("9223372036854775807", "%qd", LLONG_MAX),
      ROW("-5", "%td", ptrdiff_t(-5)),
      ROW("4294967295", "%u", UINT32_MAX),
      ROW("-1", "%d", -1L),
      ROW("2.500000", "%Lf", 2.5L),
      ROW("1 0", "%d %d", true, false),
      ROW("A", "%c", 'A'),
      ROW("A", "%c", 65),
      ROW("3", "%d", static_cast<short>(3)),
  });
}

// n$ selects an argument by its number, may repeat it, and keeps any flags after it. A position
// past the last argument, as %3$s with two arguments, leaves the conversion text unchanged.
TEST(Format, PositionalArgumentsPickByNumber) {
  expectRows({
      ROW("b a", "%2$@ %1$@", "a", "b"),
      ROW("7 7", "%1$d %1$d", 7),
      ROW("x=00042", "%2$@=%1$05d", 42, "x"),
      ROW("  2.50|", "%2$6.2f|", 1, 2.5),
      ROW("%3$s", "%3$s", "a", "b"),
  });
}

// Used to show that %@ prints a scoped enum as its underlying number, giving "2" for On.
enum class Mode { Off = 0, On = 2 };

// %@ accepts strings, views, character buffers, optionals and smart pointers. Empty optionals,
// null pointers and nullptr all print "(null)". Numbers print in their shortest form, such as
// "0.1", and bool prints as 1.
TEST(Format, ObjectConversionPrintsTextNullsAndNumbers) {
  const char* nullText = nullptr;
  // Elements not listed are zero, so the buffer prints as "abc", ending at the first NUL.
  char buffer[8] = {'a', 'b', 'c'};
  std::optional<std::string> title = "Title";
  std::optional<std::string> noTitle;
  auto shared = std::make_shared<std::string>("shared");
  std::shared_ptr<std::string> noShared;
  auto unique = std::make_unique<std::string>("unique");
  expectRows({
      ROW("string", "%@", std::string("string")),
      ROW("view", "%@", std::string_view("view and more").substr(0, 4)),
      ROW("literal", "%@", "literal"),
      ROW("(null)", "%@", nullText),
      ROW("abc", "%@", buffer),
      ROW("Title", "%@", title),
      ROW("(null)", "%@", noTitle),
      ROW("shared", "%@", shared),
      ROW("(null)", "%@", noShared),
      ROW("unique", "%@", unique),
      ROW("(null)", "%@", nullptr),
      ROW("(null)", "%s", nullText),
      ROW("(null)", "%s", noTitle),
      ROW("42", "%@", 42),
      ROW("-7", "%@", int64_t(-7)),
      ROW("18446744073709551615", "%@", UINT64_MAX),
      ROW("0.1", "%@", 0.1),
      ROW("2.5", "%@", 2.5f),
      ROW("1", "%@", true),
      ROW("2", "%@", Mode::On),
      ROW("  ab|", "%4@|", "ab"),
      ROW("ab  |", "%-4@|", "ab"),
      ROW("ab|", "%.2@|", "abc"),
      // Precision never splits a UTF-8 sequence: "é" is two bytes.
      ROW("a|", "%.2@|", "aé"),
      ROW("aé|", "%.3s|", "aé"),
  });
}

// Each result here goes past any small fixed buffer: %.300f of 1.0 is "1." plus 300 zeros, which
// is 302 bytes.
TEST(Format, LongResultsAreNotCut) {
  EXPECT_EQ(stringWithFormat("%300d", 7), std::string(299, ' ') + "7");
  std::string big(5000, 'z');
  EXPECT_EQ(stringWithFormat("<%@>", big), "<" + big + ">");
  EXPECT_EQ(stringWithFormat("%.300f", 1.0).size(), 302u);
}

// A conversion that does not fit its argument is kept as written rather than guessed. This covers
// a wrong argument kind, a missing argument, an unknown letter, %n, * widths, an unfinished
// specification, a trailing %, an oversized width and position 0.
TEST(Format, BrokenConversionsAreLeftVisibleAndLogged) {
  testsupport::LogCapture capture;
  expectRows({
      ROW("%d", "%d", "text"),
      ROW("%s", "%s", 5),
      ROW("%c", "%c", "c"),
      ROW("%f", "%f", 1),
      ROW("%d", "%d", 1.5),
      ROW("%x", "%x", nullptr),
      ROW("%d and %@", "%d and %@"),
      ROW("1 %d", "%d %d", 1),
      ROW("%k", "%k", 1),
      ROW("%n", "%n", 1),
      ROW("%*d", "%*d", 3, 4),
      ROW("%5.2", "%5.2"),
      ROW("100%", "100%"),
      ROW("%99999d", "%99999d", 1),
      ROW("%0$d", "%0$d", 1),
      // A failed conversion still uses up its argument.
      ROW("%d 5", "%d %d", "x", 5),
  });
  // The rejection is also logged, and the log quotes the conversion.
  EXPECT_TRUE(capture.contains("cannot format \"%d\""));
  // A null format with no arguments gives an empty string.
  EXPECT_EQ(base::format_detail::formatArgs(nullptr, {}), "");
}

namespace {

// Gives a locale only when its decimal separator really is ","; otherwise it frees what it opened
// and returns locale_t(0).
locale_t newCommaLocale(const char* name) {
  locale_t l = newlocale(LC_ALL_MASK, name, locale_t(0));
  if (l && std::string(nl_langinfo_l(RADIXCHAR, l)) == ",") return l;
  if (l) freelocale(l);
  return locale_t(0);
}

// An installed locale whose decimal point is ','. When none is installed one
// is compiled into dir and loaded from there; the system is left unchanged.
locale_t findCommaLocale(const std::string& dir) {
  // Tries common installed names first, so the slower compile path below runs only when none of
  // them has a decimal comma.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "it_IT.UTF-8",
                           "es_ES.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR"})
    if (locale_t l = newCommaLocale(name)) return l;
  // localedef needs the de_DE source definition; without it there is nothing to compile.
  if (access("/usr/share/i18n/locales/de_DE", R_OK) != 0) return locale_t(0);
  std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
  // Only a shell that cannot start is caught here; a failed localedef shows up later, when
  // newCommaLocale finds nothing in dir.
  if (std::system(command.c_str()) == -1) return locale_t(0);
  // LOCPATH is saved and then pointed at dir, so newlocale searches the compiled locale. It is
  // restored below, or unset if it was absent, so the process environment is as before.
  const char* previous = getenv("LOCPATH");
  std::string saved = previous ? previous : "";
  setenv("LOCPATH", dir.c_str(), 1);
  locale_t l;
  {
#if defined(__SANITIZE_ADDRESS__)
    // glibc never frees the search list it builds from LOCPATH.
    __lsan::ScopedDisabler glibcKeepsIt;
#endif
    l = newCommaLocale("de_DE.UTF-8");
  }
  if (previous)
    setenv("LOCPATH", saved.c_str(), 1);
  else
    unsetenv("LOCPATH");
  return l;
}

}  // namespace

// Switches this thread to the comma locale and records C library output as proof that the locale
// is active. It runs the formatter inside that locale, then restores and frees the locale before
// checking.
TEST(Format, NumbersUseADecimalPointWhateverTheThreadLocale) {
  testsupport::TempDir dir;
  locale_t comma = findCommaLocale(dir.path());
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed and none could be compiled";

  locale_t previous = uselocale(comma);
  const std::string raw = cPrintf("%.2f", 3.5);
  const std::string grouped = cPrintf("%'d", 1234567);
  const std::string formatted = stringWithFormat("%.2f|%g|%e|%@|%'d", 3.5, 0.25, 1.5, 2.5, 1234567);
  // uselocale(0) only reports the current locale, showing that the formatter left the comma locale
  // in place.
  const locale_t after = uselocale(locale_t(0));
  uselocale(previous);
  freelocale(comma);

  // The locale really is in effect for the C library on this thread...
  EXPECT_EQ(raw, "3,50");
  // The comma locale groups thousands with '.', yet the formatter's %'d below prints 1234567
  // ungrouped.
  EXPECT_EQ(grouped, "1.234.567");
  // ...but not for the formatter, which also hands the locale back.
  EXPECT_EQ(formatted, "3.50|0.25|1.500000e+00|2.5|1234567");
  EXPECT_EQ(after, comma);
}
