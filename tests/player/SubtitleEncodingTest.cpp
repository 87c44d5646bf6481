/*
 * Tests the subtitle text encodings: the stored list of encoding names, reading subtitle files
 * through StHelper in each listed encoding, how Auto picks a converter from byte-order marks and
 * UTF-8 validity, code-page decoding, rejection of bytes that are invalid in an encoding, and the
 * Mac tables loaded from text map files. The file-based cases come from a tab-separated table
 * whose path is the PETREL_SUBTITLE_CASES macro. encodingCases rereads that table in each test
 * that needs it, and textAt builds a fresh StHelper for every lookup, so no reader state carries
 * over from one case to the next. Encoding names are matched exactly as stored, spellings
 * included.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "player/MacEncodingTable.h"
#include "app/SharedFields.h"
#include "player/StHelper.h"
#include "player/SubtitleTextDecoder.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"

namespace {

// One row of the cases table: file names a fixture under subtitles/, encoding is an entry name as
// stored in the list, and text is the cue expected at 1.5 s.
struct EncodingCase {
  std::string file, encoding, maker, mark, text;
};

// The rows of the table the subtitle fixtures were generated from.
std::vector<EncodingCase> encodingCases() {
  // If the table cannot be opened, the first getline fails and the result is empty, so the size
  // and coverage checks fail instead of passing with no rows.
  std::ifstream in(PETREL_SUBTITLE_CASES);
  std::vector<EncodingCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with # are skipped as comments.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    EncodingCase c;
    // Columns are split on tabs; a row with fewer columns leaves the later fields empty, because
    // each row fills a freshly made EncodingCase.
    std::getline(row, c.file, '\t');
    std::getline(row, c.encoding, '\t');
    std::getline(row, c.maker, '\t');
    std::getline(row, c.mark, '\t');
    std::getline(row, c.text, '\t');
    cases.push_back(c);
  }
  return cases;
}

std::string subtitleFixture(const std::string& name) { return testsupport::fixturePath("subtitles/" + name); }

// The text shown at `time` (ms) by a fresh reader of `path` in `encoding`.
std::string textAt(const std::string& path, const std::string& encoding, int64_t time) {
  StHelper sh;
  sh.setStEncoding(encoding);
  sh.initSubtitleDirectly_withTime(path, 0);
  // Seeded with a marker, so a lookup that never writes st shows up as "unset" rather than as an
  // empty cue.
  std::string st = "unset";
  sh.getMatchedSubTitle_toSt(time, st);
  return st;
}

TEST(SubtitleEncodings, TheListHoldsEveryEncodingByItsStoredName) {
  const auto& list = SharedFields::encodingDic();
  ASSERT_EQ(list.size(), 33u);
  EXPECT_EQ(list.front().name, "Auto");
  EXPECT_EQ(list.back().name, "Turkish(Mac OS)");
  // Lookup is exact: the name with this spelling is found, while the differently spelled name
  // checked below gives nullptr.
  ASSERT_NE(SharedFields::encodingNamed("Janpanese(Windows,DOS)"), nullptr);
  EXPECT_EQ(SharedFields::encodingNamed("Janpanese(Windows,DOS)")->number, 1056u);
  EXPECT_EQ(SharedFields::encodingNamed("Unicode(UTF-32LE)")->number, 0x9C000100u);
  EXPECT_EQ(SharedFields::encodingNamed("Japanese(Windows,DOS)"), nullptr);
  // Every entry but "Auto" has a fixture row, so each one is read below.
  const auto cases = encodingCases();
  // The loop covers all 33 entries with no exception, so the cases table must name every entry at
  // least once, Auto included.
  for (const TextEncoding& e : list) {
    const bool covered =
        std::any_of(cases.begin(), cases.end(), [&](const EncodingCase& c) { return c.encoding == e.name; });
    EXPECT_TRUE(covered) << e.name;
  }
}

TEST(SubtitleEncodings, EachFixtureReadsBackInItsEncoding) {
  const auto cases = encodingCases();
  // At least 40 rows are required, so a missing or truncated table stops the test here.
  ASSERT_GE(cases.size(), 40u);
  for (const EncodingCase& c : cases) {
    // Tags each failure with the fixture and the encoding, since one test walks every row.
    SCOPED_TRACE(c.file + " as " + c.encoding);
    const std::string path = subtitleFixture(c.file);
    // The reader returns a cue with a trailing CRLF. Each fixture must show its row's text at 1.5
    // s and the cue "end" at 3.5 s.
    EXPECT_EQ(textAt(path, c.encoding, 1500), c.text + "\r\n");
    // The last cue of the file is kept too.
    EXPECT_EQ(textAt(path, c.encoding, 3500), "end\r\n");
  }
}

TEST(SubtitleEncodings, AutoPicksTheConverterFromMarksAndValidity) {
  using namespace std::string_view_literals;
  // Each case pairs leading bytes with the converter that autoConverter must name; the sv literals
  // keep the embedded NUL bytes, which a plain char pointer would cut off. A UTF-16LE mark
  // followed by two NULs counts as UTF-32, and a partial UTF-8 mark counts as no mark. Without a
  // mark, complete valid UTF-8 picks UTF-8, and anything else, including cut or overlong
  // sequences, falls back to gb18030.
  const struct {
    std::string_view bytes;
    const char* converter;
  } cases[] = {
      {"\xFF\xFE\0\0"
       "1\0\0\0"sv,
       "UTF-32"},  // not UTF-16 with a NUL
      {"\0\0\xFE\xFF\0\0\0"
       "1"sv,
       "UTF-32"},
      {"\xFF\xFE"
       "1\0"sv,
       "UTF-16"},
      {"\xFE\xFF\0"
       "1"sv,
       "UTF-16BE"},
      {"\xEF\xBB\xBF"
       "1"sv,
       "UTF-8"},
      {"\xEF\xBB"
       "1"sv,
       "gb18030"},  // half a mark is no mark
      {"1\r\n\xE5\xAD\x97"sv, "UTF-8"},
      {"1\r\n\xD7\xD6"sv, "gb18030"},
      {"1\r\n\xE5\xAD"sv, "gb18030"},  // UTF-8 cut inside a character
      {"\xC0\xAF"sv, "gb18030"},       // an overlong form is not UTF-8
  };
  // EXPECT_STREQ compares the characters of the two names, not their pointers.
  for (const auto& c : cases) EXPECT_STREQ(SubtitleTextDecoder::autoConverter(c.bytes), c.converter);
}

TEST(SubtitleEncodings, CodePageEntriesUseTheFullWindowsTables) {
  // Each case gives an encoding name, raw bytes and the UTF-8 text that decode must return;
  // several use codes outside the base standard of their code page.
  const struct {
    const char* encoding;
    std::string_view bytes;
    const char* text;
  } cases[] = {
      {"Janpanese(Windows,DOS)", "\x87\x40\xED\x40\xFA\x40", "①纊ⅰ"},  // NEC and IBM extensions
      {"Tranditional Chinese(Windows,DOS)", "\xF9\xD6\xF9\xF9", "碁═"},
      {"Simplified Chinese(Windows,DOS)", "\x80\x81\x40", "€丂"},  // GBK beyond GB 2312
      {"Korea(Windows,DOS)", "\x8C\x63", "똠"},                    // unified Hangul beyond KS X 1001
      {"Hebrew(Windows)", "\xF9\xC8", "שָ"},
      {"Greek(Dos Greek 1)", "\xB7\xB8", "ΜΝ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    // Comparing with an engaged optional also fails when decode returns nullopt.
    EXPECT_EQ(SubtitleTextDecoder::decode(std::string(c.bytes), c.encoding), std::optional<std::string>(c.text));
  }
}

TEST(SubtitleEncodings, BytesInvalidInTheEncodingGiveNoText) {
  using namespace std::string_view_literals;
  // Each case must make decode return nullopt rather than partial text; the "ok " prefix shows
  // that valid bytes before the bad ones do not save the result.
  const struct {
    const char* encoding;
    std::string_view bytes;
  } cases[] = {
      {"Janpanese(Windows,DOS)", "ok \x85\x40"sv},  // an unassigned code
      {"Janpanese(Windows,DOS)", "ok \x82"sv},      // cut after a lead byte
      {"Unicode(UTF-16LE)", "1\0\0\xDC"sv},         // a lone low surrogate
      {"Unicode(UTF-32BE)", "\0\x11\0\0"sv},        // beyond U+10FFFF
      {"Janpanese(Mac OS)", "ok \x82"sv},
      {"Auto",
       "\xFF\xFE"
       "1"sv},  // odd UTF-16 length
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    EXPECT_EQ(SubtitleTextDecoder::decode(std::string(c.bytes), c.encoding), std::nullopt);
  }
}

TEST(SubtitleEncodings, UndecodableFileLoadsButShowsNothing) {
  testsupport::TempDir dir;
  const std::string path = dir.file("bad.srt");
  // A single well-timed cue whose text is the code that the Japanese Windows case above rejects.
  testsupport::writeFile(path, "1\r\n00:00:01,000 --> 00:00:02,000\r\n\x85\x40\r\n\r\n");
  StHelper sh;
  sh.setStEncoding("Janpanese(Windows,DOS)");
  sh.initSubtitleDirectly_withTime(path, 0);
  // The file still counts as loaded; the undecodable text only leaves the cue list empty.
  EXPECT_TRUE(sh.hasST());
  // Seeded with "old", so the empty result proves that the lookup overwrote it.
  std::string st = "old";
  sh.getMatchedSubTitle_toSt(1500, st);
  EXPECT_EQ(st, "");
  EXPECT_TRUE(sh.subTitleArray().empty());
}

// The double-byte characters whose second byte is "\", "{" or "}" survive
// the removal of override blocks, which works on decoded text.
TEST(SubtitleEncodings, ShiftJisDialogueKeepsCharactersThatLookLikeOverrides) {
  // The ASS fixture is read in the Japanese Windows encoding; at 1.5 s the expected cue has two
  // lines, each ended by CRLF.
  const std::string path = subtitleFixture("ass_cp932.ass");
  EXPECT_EQ(textAt(path, "Janpanese(Windows,DOS)", 1500), "表ボタンマ\r\n表示\r\n");
  EXPECT_EQ(textAt(path, "Janpanese(Windows,DOS)", 3500), "ボ表\r\n");
}

TEST(SubtitleEncodings, MacTablesRejectDamagedFiles) {
  testsupport::TempDir dir;
  // Each damaged map must make load return nullptr and leave an error containing the given phrase.
  // As these cases show, a line holds a hex code and then hex code points for that code and the
  // ones after it; + joins code points into one sequence, and # starts a comment.
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"41 0041 0042\nZZ 0043\n", "bad code"},
      {"41 0041 D800\n", "bad character"},
      {"41 0041 110000\n", "bad character"},
      {"FF 0041 0042\n", "bad character"},  // a run past the last single byte
      {"# nothing\n", "no codes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The same file name is rewritten for each case, so each load sees only that case's text.
    testsupport::writeFile(dir.file("t.map"), c.text);
    std::string error;
    EXPECT_EQ(MacEncodingTable::load(dir.file("t.map"), &error), nullptr);
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  // Code 41 maps to A, the next code 42 maps to B followed by U+0301, and 8140 maps to U+3000,
  // which makes three codes in all.
  testsupport::writeFile(dir.file("t.map"), "# a table\n41 0041 0042+0301\n8140 3000\n");
  std::string error;
  const auto table = MacEncodingTable::load(dir.file("t.map"), &error);
  ASSERT_NE(table, nullptr) << error;
  EXPECT_EQ(table->size(), 3u);
  // A and B pass through, U+0301 comes out as CC 81 in UTF-8, and U+3000 comes out as E3 80 80.
  EXPECT_EQ(table->decode("AB\x81\x40"), std::optional<std::string>("AB\xCC\x81\xE3\x80\x80"));
  // Code 43 has no entry, so the whole decode fails.
  EXPECT_EQ(table->decode("C"), std::nullopt);
  // 81 41 shares the lead byte with the mapped 81 40 but is itself unmapped.
  EXPECT_EQ(table->decode("\x81\x41"), std::nullopt);
}

TEST(SubtitleEncodings, EveryShippedMacTableLoads) {
  for (const TextEncoding& e : SharedFields::encodingDic()) {
    // Only entries flagged macTable are looked up, and they are looked up by their converter name.
    if (!e.macTable) continue;
    const MacEncodingTable* table = MacEncodingTable::named(e.converter);
    ASSERT_NE(table, nullptr) << e.converter;
    // More than 200 codes rules out a table that loaded only a few lines.
    EXPECT_GT(table->size(), 200u) << e.converter;
    // The cue syntax is ASCII in every one of them.
    EXPECT_EQ(table->decode("12:34,5 --> {\\N}\r\n"), std::optional<std::string>("12:34,5 --> {\\N}\r\n"));
  }
}

}  // namespace
