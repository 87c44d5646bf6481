// Embedded subtitle packets as the codec library hands them over, and the
// cues they leave on screen over time.
#include <gtest/gtest.h>

#include <string>

#include "player/EmbeddedSubtitleCues.h"
#include "player/SubtitlePacketParser.h"
#include "player/SubtitleStyle.h"

namespace {

using namespace std::string_literals;

// One parameterised case: the codec name and raw packet bytes passed to cueFromPacket with a pts
// and a duration in ms, then the expected cue, if any, as its text, start, end and overlaps flag.
struct PacketCase {
  const char* name;
  const char* codec;
  std::string data;
  int64_t pts, duration;
  bool hasCue;
  std::string text;
  int64_t start, end;  // end -1: none given
  bool overlaps;
};
// gtest calls PrintTo to name a parameter in messages; printing only the name keeps binary packet
// bytes out of them.
void PrintTo(const PacketCase& c, std::ostream* os) { *os << c.name; }

class PacketTest : public ::testing::TestWithParam<PacketCase> {};

TEST_P(PacketTest, GivesTheCueThePacketHolds) {
  const PacketCase& c = GetParam();
  // When hasCue is false, the parser must return nullopt; otherwise every field is checked.
  const std::optional<EmbeddedCue> cue = SubtitlePacketParser::cueFromPacket(c.codec, c.data, c.pts, c.duration);
  ASSERT_EQ(cue.has_value(), c.hasCue);
  if (!cue) return;
  EXPECT_EQ(cue->text, c.text);
  EXPECT_EQ(cue->startMs, c.start);
  // A missing end is compared as -1, which matches the end -1 convention of the cases.
  EXPECT_EQ(cue->endMs.value_or(-1), c.end);
  EXPECT_EQ(cue->overlaps, c.overlaps);
}

// A packet with bytes past its size: the parser gets only `size` of them.
std::string unterminated() {
  // substr keeps the first 11 characters, so the returned packet stops before GARBAGE.
  static const std::string buffer = "Hello worldGARBAGE";
  return buffer.substr(0, 11);
}

// Worked values: an ASS event ends at pts plus duration, 1000 + 1500 = 2500, loses its override
// blocks and turns \N into a newline. An SSA Dialogue line takes its own times, 1500 and 3000, and
// ignores pts. A mov_text packet opens with a two-byte big-endian length, so 01 00 is 256. A zero
// duration in the unterminated SubRip case leaves no end. In these cases ASS and SSA cues overlap
// and the others do not, and invalid UTF-8 gives an empty text rather than no cue.
INSTANTIATE_TEST_SUITE_P(
    Codecs, PacketTest,
    ::testing::Values(
        PacketCase{"AssEvent", "ass", "3,0,Default,,0,0,0,,{\\i1}Hello{\\i0}\\Nworld", 1000, 1500, true, "Hello\nworld",
                   1000, 2500, true},
        PacketCase{"AssTextWithCommas", "ass", "0,1,Top,Bob,10,10,10,fade,one, two,\\hthree", 50, 100, true,
                   "one, two, three", 50, 150, true},
        PacketCase{"AssEmptyText", "ass", "0,0,Default,,0,0,0,,", 10, 20, true, "", 10, 30, true},
        PacketCase{"AssTooFewFields", "ass", "0,0,Default,,0,0,0", 10, 20, false, "", 0, 0, false},
        PacketCase{"AssNoCommas", "ass", "garbage", 10, 20, false, "", 0, 0, false},
        PacketCase{"SsaDialogueLine", "ssa", "Dialogue: 0,0:00:01.50,0:00:03.00,Default,,0,0,0,,Hi\\Nthere\r\n", 0, 0,
                   true, "Hi\nthere", 1500, 3000, true},
        PacketCase{"AssBadUtf8", "ass", "0,0,Default,,0,0,0,,\xC3\x28", 10, 20, true, "", 10, 30, true},
        PacketCase{"SubRip", "subrip", "<i>Line one</i>\r\nLine <b>two</b>\r\n", 200, 700, true, "Line one\nLine two",
                   200, 900, false},
        PacketCase{"SubRipUnterminated", "subrip", unterminated(), 0, 0, true, "Hello world", 0, -1, false},
        PacketCase{"SubRipKeepsOtherAngles", "subrip", "a < b > c <br>", 0, 10, true, "a < b > c <br>", 0, 10, false},
        PacketCase{"SubRipTrailingNul", "subrip", "Hi\0"s, 5, 10, true, "Hi", 5, 15, false},
        PacketCase{"SubRipBadUtf8", "subrip", "caf\xE9", 5, 10, true, "", 5, 15, false},
        PacketCase{"SubRipOverlong", "subrip", "\xC0\xAF", 5, 10, true, "", 5, 15, false},
        PacketCase{"MovText", "mov_text", "\x00\x05Hello"s, 200, 700, true, "Hello", 200, 900, false},
        PacketCase{"MovTextStyleBoxIgnored", "mov_text",
                   "\x00\x03"
                   "Cue\x00\x00\x00\x0Cstyl\x00\x01"s,
                   0, 10, true, "Cue", 0, 10, false},
        PacketCase{"MovTextEmptyClears", "mov_text", "\x00\x00"s, 900, 100, true, "", 900, 1000, false},
        PacketCase{"MovTextLengthPastEnd", "mov_text", "\x00\x09Hi"s, 0, 10, false, "", 0, 0, false},
        PacketCase{"MovTextTooShort", "mov_text", "\x05"s, 0, 10, false, "", 0, 0, false},
        PacketCase{"MovTextLongerThan255", "mov_text", "\x01\x00"s + std::string(256, 'x'), 0, 10, true,
                   std::string(256, 'x'), 0, 10, false},
        PacketCase{"BitmapHasNoText", "dvd_subtitle", "\x00\x10\x00\x0a", 0, 10, false, "", 0, 0, false},
        PacketCase{"UnknownCodec", "no_such_codec", "text", 0, 10, false, "", 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a cue in EmbeddedCue's field order: start, optional end, text, overlaps.
EmbeddedCue cue(int64_t start, std::optional<int64_t> end, std::string text, bool overlaps) {
  return EmbeddedCue{start, end, std::move(text), overlaps};
}

TEST(EmbeddedSubtitleCues, WaitsForItsStartAndGoesAtItsEnd) {
  EmbeddedSubtitleCues cues;
  cues.add(cue(1000, 1800, "a", false));  // read 200 ms early
  EXPECT_EQ(cues.textAt(800), "");
  EXPECT_EQ(cues.textAt(1000), "a");
  EXPECT_EQ(cues.textAt(1799), "a");
  // The end is exclusive: at 1800 the cue is gone.
  EXPECT_EQ(cues.textAt(1800), "");
  // The lookup at the cue's end also removed it from the store.
  EXPECT_EQ(cues.size(), 0u);
}

TEST(EmbeddedSubtitleCues, ALaterCueReplacesOnlyOnceItStarts) {
  EmbeddedSubtitleCues cues;
  cues.add(cue(0, std::nullopt, "first", false));
  // Cues without overlap replace one another, but the later one waits for its own start.
  cues.add(cue(1000, std::nullopt, "second", false));
  EXPECT_EQ(cues.textAt(900), "first");
  EXPECT_EQ(cues.textAt(1000), "second");
  EXPECT_EQ(cues.textAt(3999), "second") << "an untimed cue stays 3 s";
  // A cue with no end lasts 3 s from its start: 1000 + 3000 = 4000, exclusive.
  EXPECT_EQ(cues.textAt(4000), "");
}

TEST(EmbeddedSubtitleCues, OverlappingEventsShowTogetherInStartOrder) {
  EmbeddedSubtitleCues cues;
  // With overlaps set, every cue live at a time is shown, joined by newlines in start order; at
  // 600, for example, the cues 205 to 905 and 505 to 1505 both apply.
  cues.add(cue(205, 905, "First line", true));
  cues.add(cue(505, 1505, "Styled overlap", true));
  cues.add(cue(1005, 1805, "Second line\nwith a break", true));
  EXPECT_EQ(cues.textAt(300), "First line");
  EXPECT_EQ(cues.textAt(600), "First line\nStyled overlap");
  EXPECT_EQ(cues.textAt(950), "Styled overlap");
  EXPECT_EQ(cues.textAt(1100), "Styled overlap\nSecond line\nwith a break");
  EXPECT_EQ(cues.textAt(1600), "Second line\nwith a break");
  cues.clear();
  // After clear, nothing is shown even where cues were live.
  EXPECT_EQ(cues.textAt(1600), "");
}

TEST(EmbeddedSubtitleCues, AFloodKeepsTheNewest) {
  EmbeddedSubtitleCues cues;
  // Adds 1000 overlapping cues starting at 0, 1, 2 and so on; the store stops at kMaxCues, and
  // since only cue 0 has started by time 0, an empty text there shows that the oldest cue was
  // dropped.
  for (int i = 0; i < 1000; ++i) cues.add(cue(i, i + 10000, std::to_string(i), true));
  EXPECT_EQ(cues.size(), EmbeddedSubtitleCues::kMaxCues);
  EXPECT_EQ(cues.textAt(0), "") << "the oldest went";
}

TEST(SubtitleStyle, LabelGeometry) {
  struct Case {
    const char* text;
    int fontSize, fontOffset;
    double w, h;
    bool phone;
    ui::Rect frame;
  };
  // In these cases each line is the font size plus one point high: 19 at size 18, and 93 for three
  // lines at size 30. On the phone the frame ends at the bottom edge, 282 + 38 = 320. Off the
  // phone it ends fontOffset above the bottom, 635 + 93 = 728 = 768 - 40.
  for (const Case& c : {Case{"one\ntwo", 18, 20, 480, 320, true, ui::Rect(0, 282, 480, 38)},
                        Case{"one", 18, 20, 480, 320, true, ui::Rect(0, 301, 480, 19)},
                        Case{"a\nb\nc", 30, 40, 1024, 768, false, ui::Rect(0, 635, 1024, 93)}}) {
    const ui::Rect f = SubtitleStyle::labelFrame(SubtitleStyle::lineCount(c.text), c.fontSize, c.fontOffset,
                                                 ui::Size{c.w, c.h}, c.phone);
    EXPECT_EQ(f.origin.x, c.frame.origin.x) << c.text;
    EXPECT_EQ(f.origin.y, c.frame.origin.y) << c.text;
    EXPECT_EQ(f.width(), c.frame.width()) << c.text;
    EXPECT_EQ(f.height(), c.frame.height()) << c.text;
  }
}

}  // namespace
