/*
 * Tests the subtitle reader: its SubRip and SubStation time parsers, the removal of override
 * blocks, turning a Dialogue line into a cue, whole sidecar files loaded through LoadedFile, files
 * it refuses, how it opens the file, and how it finds a subtitle path through a TestHub's media
 * factory. Lookups go through getMatchedSubTitle_toSt, which moves a cue index forward and parses
 * more of the file as it needs. The parsing tests therefore check the text each lookup returns,
 * then force a lookup at INT64_MAX and count subTitleArray. The library tests need
 * LibraryFixture's hub installed before any path search.
 */
#include "player/StHelper.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "media/MediaFactory.h"
#include "platform/base/Device.h"
#include "platform/base/UniqueFd.h"
#include "tests/support/Fixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/hub/TestHub.h"

namespace {

// An expected lookup result: the text returned at a time in milliseconds.
struct Lookup {
  int64_t time;
  std::string text;
};

// A reader of `content` written to a file named `name`.
struct LoadedFile {
  // dir is declared before sh, so sh is destroyed before the directory holding its file.
  testsupport::TempDir dir;
  StHelper sh;
  LoadedFile(const std::string& name, const std::string& content, int startTime = 0) {
    testsupport::writeFile(dir.file(name), content);
    sh.setStEncoding("Auto");
    sh.initSubtitleDirectly_withTime(dir.file(name), startTime);
  }
  std::string at(int64_t time) {
    // "unset" tells a lookup that leaves the string alone from one that writes an empty string.
    std::string st = "unset";
    sh.getMatchedSubTitle_toSt(time, st);
    return st;
  }
};

// Hours, minutes and seconds, then the part after the comma as a plain number of milliseconds:
// "01:02:03,004" is 3600000 + 120000 + 3000 + 4 = 3723004. Spaces, trailing text and a minus sign
// are accepted, a fraction that is not a number counts 0, oversized hours end up at INT_MAX, and
// fewer than three fields give nullopt.
TEST(SubtitleTimes, SubRipTimes) {
  const struct {
    const char* text;
    std::optional<int64_t> ms;
  } cases[] = {
      {"01:02:03,004", 3723004},
      {" 1 : 2 : 3 , 5 ", 3723005},  // the fraction is a plain number of ms
      {"00:00:02,000 X1:100 X2:200", 2000},
      {"00:01:02,xyz", 62000},
      {"-0:00:01,000", 1000},
      {"99999999999:00:00,000", int64_t(INT_MAX) * 3600000},
      {"00:00:01", 1000},       // no fraction: 0 ms
      {"1:02:03.04", 3723000},  // a dot is no fraction separator here
      {"00:01,000", std::nullopt},
      {"12", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StHelper::getMicroSeconds(c.text), c.ms) << c.text;
}

// The part after the dot is read as a whole number of hundredths, so ".5" is 5 × 10 = 50 ms,
// giving 1050, while ".50" is 500 ms, giving 1500.
TEST(SubtitleTimes, SubStationTimes) {
  const struct {
    const char* text;
    std::optional<int64_t> ms;
  } cases[] = {
      {"1:02:03.04", 3723040}, {"0:00:01.5", 1050},  // hundredths, taken as a number
      {"0:00:01.50", 1500},    {"0:00:01", 1000},   {"1:02", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StHelper::getMicroSeconds_ASS(c.text), c.ms) << c.text;
}

TEST(SubStationText, OverrideBlocksAreRemoved) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"{\\i1}Hi{\\i0}", "Hi"},
      {"a}b{c}d", "abd"},  // a "}" before a block goes alone
      {"a{b", "a"},        // an open block runs to the end
      {"{a{b}c}", "c}"},   // no nesting: the first "}" closes
      {"x}y", "x}y"},      // without any "{" nothing is removed
      {"}{}", ""},
      {"plain", "plain"},
  };
  // Text from a "{" up to the next "}" is removed, a stray "}" is removed only once some "{"
  // follows it, and an unclosed "{" takes the rest.
  for (const auto& c : cases) EXPECT_EQ(StHelper::removeOverrideBlocks(c.in), c.out) << c.in;
}

TEST(SubStationText, DialogueFieldsMakeACue) {
  // The text is everything after the ninth comma; "\N" becomes CRLF and one CRLF is added at the
  // end.
  auto cue = StHelper::getPureAssText("0,0:00:01.50,0:00:03.00,Default,,0,0,0,,{\\i1}Hello\\Nworld");
  ASSERT_NE(cue, nullptr);
  EXPECT_EQ(cue->startStamp, 1500);
  EXPECT_EQ(cue->endStamp, 3000);
  EXPECT_EQ(cue->subTitle, "Hello\r\nworld\r\n");

  // Commas in the text belong to it; the line's own break is not doubled.
  cue = StHelper::getPureAssText(" 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,one, two\r\n");
  ASSERT_NE(cue, nullptr);
  EXPECT_EQ(cue->subTitle, "one, two\r\n");

  // With only eight commas there is no text field, so no cue is made.
  EXPECT_EQ(StHelper::getPureAssText("0,0:00:01.00,0:00:02.00,Default,,0,0,0"), nullptr);  // eight commas
  EXPECT_EQ(StHelper::getPureAssText(""), nullptr);
  // A time without its fraction counts whole seconds.
  cue = StHelper::getPureAssText("0,0:00:01,0:00:02.00,Default,,0,0,0,,x");
  ASSERT_NE(cue, nullptr);
  EXPECT_EQ(cue->startStamp, 1000);
  EXPECT_EQ(StHelper::getPureAssText("0,0:01,0:00:02.00,Default,,0,0,0,,x"), nullptr);  // no minutes field
}

struct ParseCase {
  const char* name;
  const char* file;
  std::string content;
  size_t cues;
  std::vector<Lookup> lookups;
};

TEST(SidecarParsing, DamagedAndUnusualFilesKeepEveryGoodCue) {
  // The two timing lines give windows of 1000 to 2000 and 3000 to 4000 ms; the lookups at 1500 and
  // 3500 fall inside them.
  const std::string a = "00:00:01,000 --> 00:00:02,000";
  const std::string b = "00:00:03,000 --> 00:00:04,000";
  const ParseCase cases[] = {
      {"CRLF",
       "x.srt",
       "1\r\n" + a + "\r\nA\r\n\r\n2\r\n" + b + "\r\nB\r\n\r\n",
       2,
       {{1500, "A\r\n"}, {3500, "B\r\n"}}},
      {"LF only", "x.srt", "1\n" + a + "\nA\nA2\n\n2\n" + b + "\nB\n", 2, {{1500, "A\r\nA2\r\n"}, {3500, "B\r\n"}}},
      {"CR only", "x.srt", "1\r" + a + "\rA\r\r2\r" + b + "\rB\r", 2, {{1500, "A\r\n"}, {3500, "B\r\n"}}},
      {"last cue without line end", "x.srt", "1\r\n" + a + "\r\nA\r\n\r\n2\r\n" + b + "\r\nB", 2, {{3500, "B\r\n"}}},
      {"extra blank lines",
       "x.srt",
       "\r\n\r\n1\r\n" + a + "\r\nA\r\n\r\n\r\n\r\n2\r\n" + b + "\r\nB\r\n",
       2,
       {{1500, "A\r\n"}, {3500, "B\r\n"}}},
      {"no blank line between cues",
       "x.srt",
       "1\r\n" + a + "\r\nA\r\n2\r\n" + b + "\r\nB\r\n",
       2,
       {{1500, "A\r\n"}, {3500, "B\r\n"}}},
      {"no number lines", "x.srt", a + "\r\nA\r\n\r\n" + b + "\r\nB\r\n", 2, {{1500, "A\r\n"}, {3500, "B\r\n"}}},
      {"timing line without arrow",
       "x.srt",
       "1\r\n00:00:01,000 -> 00:00:02,000\r\nA\r\n\r\n2\r\n" + b + "\r\nB\r\n",
       1,
       {{1500, ""}, {3500, "B\r\n"}}},
      {"dotted times",
       "x.srt",
       "1\r\n0:00:01.5 --> 0:00:02.9\r\nA\r\n\r\n2\r\n" + b + "\r\nB\r\n",
       2,
       {{1500, "A\r\n"}, {3500, "B\r\n"}}},
      {"short time texts", "x.srt", "1\r\n00:01 --> 00:02\r\nA\r\n\r\n2\r\n" + b + "\r\nB\r\n", 1, {{3500, "B\r\n"}}},
      {"cut inside the timing line", "x.srt", "1\r\n" + a + "\r\nA\r\n\r\n2\r\n00:00:03,0", 1, {{1500, "A\r\n"}}},
      {"cut after a number", "x.srt", "1\r\n" + a + "\r\nA\r\n\r\n2\r\n", 1, {{1500, "A\r\n"}}},
      {"number and nothing else", "x.srt", "1\r\n", 0, {{1500, ""}}},
      {"cue without text", "x.srt", "1\r\n" + a + "\r\n\r\n2\r\n" + b + "\r\nB\r\n", 2, {{1500, ""}, {3500, "B\r\n"}}},
      {"SubStation",
       "x.ass",
       "[Script Info]\r\nTitle: t\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
       "MarginV, Effect, Text\r\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,A\r\n"
       "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,not shown\r\n"
       "Dialogue: 0,0:00:02.50,0:00:02.80,Default,,0,0\r\n"  // too few fields
       "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,B",
       2,
       {{1500, "A\r\n"}, {2600, ""}, {3500, "B\r\n"}}},
      {"SubStation with LF and a cut last line",
       "x.ssa",
       "Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0,0,0,,A\nDialogue: 0,0:00:03.0",
       1,
       {{1500, "A\r\n"}}},
      {"SubStation without dialogue", "x.ass", "[Script Info]\r\nTitle: t\r\n", 0, {{1500, ""}}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedFile f(c.file, c.content);
    // hasST is true for every case, even when no cue is found.
    EXPECT_TRUE(f.sh.hasST());
    for (const Lookup& l : c.lookups) EXPECT_EQ(f.at(l.time), l.text) << "at " << l.time;
    // Parsing follows the lookups, so a lookup at the latest possible time makes the rest of the
    // file parsed before the cues are counted.
    f.at(INT64_MAX);  // parses the rest
    EXPECT_EQ(f.sh.subTitleArray().size(), c.cues);
  }
}

TEST(SidecarParsing, LookupsFollowTheCueWindowsForwardOnly) {
  LoadedFile f("x.srt",
               "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n"
               "2\r\n00:00:03,000 --> 00:00:04,000\r\nB\r\n\r\n");
  EXPECT_EQ(f.at(500), "");  // before the first window
  EXPECT_EQ(f.sh.curStIndex(), 0u);
  EXPECT_EQ(f.at(1000), "A\r\n");
  // At 2500, cue A has ended, so the index moves to 1 and returns "" until cue B starts.
  EXPECT_EQ(f.at(2500), "");  // the gap belongs to the later cue
  EXPECT_EQ(f.sh.curStIndex(), 1u);
  EXPECT_EQ(f.at(4000), "B\r\n");
  EXPECT_EQ(f.at(5000), "");  // past the last cue: the index stays
  EXPECT_EQ(f.sh.curStIndex(), 1u);
  // A time before the current cue gives "": the index is never moved back.
  EXPECT_EQ(f.at(1500), "");  // never backwards
}

TEST(SidecarParsing, CuesEndingBeforeTheStartTimeAreNotKept) {
  LoadedFile f("x.srt",
               "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n"
               "2\r\n00:00:03,000 --> 00:00:04,000\r\nB\r\n\r\n",
               2500);
  // With a start time of 2500, cue A (ending at 2000) is dropped while parsing, leaving only cue
  // B.
  EXPECT_EQ(f.at(1500), "");
  EXPECT_EQ(f.at(3500), "B\r\n");
  ASSERT_EQ(f.sh.subTitleArray().size(), 1u);
  EXPECT_EQ(f.sh.subTitleArray()[0].startStamp, 3000);
}

TEST(SidecarParsing, ALongFileKeepsItsFirstAndLastCue) {
  const std::string path = testsupport::fixturePath("subtitles/srt_25000.srt");
  StHelper sh;
  sh.setStEncoding("Auto");
  sh.initSubtitleDirectly_withTime(path, 0);
  std::string st;
  sh.getMatchedSubTitle_toSt(1250, st);
  EXPECT_EQ(st, "Cue 1\r\n");
  // The first lookup parses no more than batchLimit cues; the later lookups extend the array until
  // all 25000 are in and no text remains unparsed.
  EXPECT_LE(sh.subTitleArray().size(), StHelper::batchLimit);  // parsed a batch at a time
  sh.getMatchedSubTitle_toSt(12500250, st);
  EXPECT_EQ(st, "Cue 12500\r\n");
  sh.getMatchedSubTitle_toSt(25000250, st);
  EXPECT_EQ(st, "Cue 25000\r\n");
  ASSERT_EQ(sh.subTitleArray().size(), 25000u);
  EXPECT_EQ(sh.subTitleArray().front().startStamp, 1000);
  EXPECT_EQ(sh.subTitleArray().back().endStamp, 25000500);
  EXPECT_FALSE(sh.hasUnparsedText());
}

TEST(SidecarFiles, FilesThatCannotBeSubtitlesGiveNoneWithAReason) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("empty.srt"), "");
  testsupport::writeFile(dir.file("one.srt"), "1");
  testsupport::writeFile(dir.file("notes.txt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n");
  // A directory and a FIFO named like subtitles, to be refused as not regular files.
  ASSERT_EQ(::mkdir(dir.file("folder.srt").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe.srt").c_str(), 0644), 0);
  { std::ofstream big(dir.file("big.srt")); }
  // Truncating an empty file to one byte past 16 MiB makes it that large without writing its data.
  ASSERT_EQ(::truncate(dir.file("big.srt").c_str(), 16 * 1024 * 1024 + 1), 0);  // sparse
  const struct {
    std::optional<std::string> path;
    const char* reason;
  } cases[] = {
      {dir.file("missing.srt"), "cannot open"},
      {dir.file("empty.srt"), "empty"},
      {dir.file("one.srt"), "one byte"},
      {dir.file("folder.srt"), "not a regular file"},
      {dir.file("pipe.srt"), "not a regular file"},  // and the open does not wait for a writer
      {dir.file("big.srt"), "larger than"},
      {dir.file("notes.txt"), "neither"},
      {std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.value_or("no path"));
    // A fresh capture per case, so the log holds only this load's messages.
    testsupport::LogCapture log;
    StHelper sh;
    sh.initSubtitleDirectly_withTime(c.path, 0);
    EXPECT_FALSE(sh.hasST());
    std::string st = "kept";
    sh.getMatchedSubTitle_toSt(1500, st);
    // For every refused file, a lookup leaves the caller's string as it was.
    EXPECT_EQ(st, "kept");  // no cue array: a lookup does nothing
    // A missing path gives no reason to check.
    if (c.reason) {
      EXPECT_TRUE(log.contains(c.reason));
    }
  }
}

// The user's subtitle file is only ever read: a reader that opened it for
// writing could change or truncate it. Root may open any file for writing,
// so the open mode is checked by how the file is closed, as inotify reports.
TEST(SidecarFiles, TheFileIsOpenedForReadingOnly) {
  testsupport::TempDir dir;
  const std::string path = dir.file("film.srt");
  testsupport::writeFile(path, "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n");
  // Non-blocking, so the read below returns at once if no events came.
  base::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch);
  ASSERT_GE(::inotify_add_watch(watch.get(), path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
  StHelper sh;
  sh.initSubtitleDirectly_withTime(path, 0);
  ASSERT_TRUE(sh.hasST());
  // Aligned for inotify_event, since the loop reads events straight out of this buffer.
  alignas(inotify_event) char buffer[4096];
  const ssize_t n = ::read(watch.get(), buffer, sizeof buffer);
  ASSERT_GT(n, 0) << "the file was not opened and closed";
  uint32_t seen = 0;
  // Events vary in length, a header plus len bytes of name, so each step moves by both; the masks
  // of all events are joined.
  for (ssize_t at = 0; at < n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    seen |= event->mask;
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  EXPECT_TRUE(seen & IN_CLOSE_NOWRITE);
  EXPECT_FALSE(seen & IN_CLOSE_WRITE);
}

// Sets the device kind to Pad and installs the hub for each test, and TearDown undoes both;
// previousKind is read when the fixture is built, before SetUp changes it.
struct LibraryFixture : ::testing::Test {
  std::shared_ptr<MediaFactory> factory = std::make_shared<MediaFactory>();
  testsupport::TestHub hub;
  base::Device::Kind previousKind = base::Device::current().kind();
  void SetUp() override {
    base::Device::current().setKind(base::Device::Kind::Pad);
    hub.setMediaFactory(factory);
    testsupport::TestHub::setInstance(true, &hub);
  }
  void TearDown() override {
    testsupport::TestHub::setInstance(true, nullptr);
    base::Device::current().setKind(previousKind);
  }
};

TEST_F(LibraryFixture, TheFirstListedPathContainingTheMediaNameIsTheSubtitle) {
  factory->setStFiles({"/x/other.srt", "/x/film.en.srt", "/y/film2.srt"});
  EXPECT_EQ(StHelper::getSubtitleName("film.mkv"), "/x/film.en.srt");
  EXPECT_EQ(StHelper::getSubtitleName("/x/film.mkv"), "/x/film.en.srt");
  factory->setStFiles({"/y/film2.srt", "/x/film.en.srt"});
  // The list is searched in order and the test is a plain substring, so "film2.srt" matches "film"
  // once it comes first.
  EXPECT_EQ(StHelper::getSubtitleName("film.mkv"), "/y/film2.srt");  // a plain substring test
  EXPECT_EQ(StHelper::getSubtitleName("Film.mkv"), "");              // case-sensitive
  EXPECT_EQ(StHelper::getSubtitleName("movie.mp4"), "");
  // Every path contains the empty string, so an empty name gives "" instead of the first path.
  EXPECT_EQ(StHelper::getSubtitleName(""), "");  // would match every path
}

TEST_F(LibraryFixture, TheMatchIsReadOrTheSearchStops) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("clip.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n");
  testsupport::writeFile(dir.file("clip.txt"), "x");
  factory->setStFiles({dir.file("clip.srt")});
  StHelper sh;
  sh.setStEncoding("Auto");
  // The subtitle is found through the factory's list by the media name, then read.
  sh.initSubTitle_withTime("clip.mp4", 0);
  EXPECT_TRUE(sh.hasST());
  std::string st;
  sh.getMatchedSubTitle_toSt(1500, st);
  EXPECT_EQ(st, "A\r\n");

  // The first match has another extension: no subtitle, later paths unread.
  factory->setStFiles({dir.file("clip.txt"), dir.file("clip.srt")});
  StHelper other;
  other.initSubTitle_withTime("clip.mp4", 0);
  EXPECT_FALSE(other.hasST());
}

}  // namespace
