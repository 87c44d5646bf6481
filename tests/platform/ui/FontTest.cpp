#include "platform/ui/Font.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <cmath>

#include "platform/ui/StringDrawing.h"

namespace {

using namespace ui;

TEST(Font, SystemFontsCarryTheirSizeAndWeight) {
  const Font f = Font::systemFontOfSize(12);
  EXPECT_DOUBLE_EQ(f.pointSize(), 12);
  EXPECT_FALSE(f.isBold());
  EXPECT_TRUE(Font::boldSystemFontOfSize(20).isBold());
  EXPECT_EQ(f.fontWithSize(30).pointSize(), 30);
  EXPECT_TRUE(Font::fontWithName_size("DejaVu Sans-Bold", 10).isBold());
  // DejaVu Sans at 72 dpi: ascent + descent is about 1.16 em.
  EXPECT_NEAR(Font::systemFontOfSize(20).lineHeight(), 23.3, 0.6);
  EXPECT_GT(f.ascender(), 0);
  EXPECT_LT(f.descender(), 0);
}

TEST(Font, WidthsFollowThePointSizeAndTheWeight) {
  const Size s17 = sizeWithFont("Playback speed", Font::systemFontOfSize(17));
  const Size s34 = sizeWithFont("Playback speed", Font::systemFontOfSize(34));
  // DejaVu Sans advances are about 0.6 em for this text.
  EXPECT_NEAR(s17.width, 17 * 14 * 0.58, 12);
  EXPECT_NEAR(s34.width, 2 * s17.width, 2);
  EXPECT_GT(sizeWithFont("Playback speed", Font::boldSystemFontOfSize(17)).width, s17.width);
  EXPECT_EQ(s17.width, std::ceil(s17.width));  // whole points
  EXPECT_EQ(sizeWithFont("", Font::systemFontOfSize(17)), (Size{0, 0}));
}

TEST(Font, ChineseTextIsMeasuredWithTheFallbackFont) {
  // Each ideograph is one em wide in WenQuanYi Micro Hei.
  const Size s = sizeWithFont("文件夹", Font::systemFontOfSize(20));
  EXPECT_NEAR(s.width, 60, 2);
}

TEST(Font, EveryCharacterOfANameHasAGlyphAndEmojiKeepTheLineHeight) {
  // Latin, CJK and emoji (a film named with a clapper board): none is drawn
  // as the empty box of a missing glyph, and an emoji, whose font holds
  // big fixed-size bitmaps, is scaled to the text: the line is as tall as
  // one without it.
  const Font font = Font::systemFontOfSize(17);
  const double plain = sizeWithFont("Beach day", font).height;
  for (const char* name : {"Beach day", "海边的一天", "Beach day \U0001F3AC", "\U0001F600 party \U0001F389"}) {
    SCOPED_TRACE(name);
    PangoLayout* layout = pango_layout_new(Font::measuringContext());
    PangoFontDescription* desc = font.newDescription();
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, name, -1);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    pango_font_description_free(desc);
    g_object_unref(layout);
    EXPECT_NEAR(sizeWithFont(name, font).height, plain, 2);
  }
}

TEST(Font, ConstrainedSizeWrapsAndKeepsWholeLines) {
  const Font font = Font::systemFontOfSize(15);
  const std::string text = "one two three four five six seven eight nine ten eleven twelve";
  const double line = sizeWithFont("one", font).height;
  struct Case {
    const char* what;
    Size limit;
    LineBreakMode mode;
    int lines;  // expected line count; -1: more than one
  };
  const Case cases[] = {
      {"unlimited height wraps to several lines", {100, 1000}, LineBreakMode::WordWrap, -1},
      {"height for two lines keeps two", {100, line * 2 + 3}, LineBreakMode::WordWrap, 2},
      {"height under one line still gives one", {100, 5}, LineBreakMode::WordWrap, 1},
      {"wide box is one line", {2000, 1000}, LineBreakMode::WordWrap, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Size s = sizeWithFont_constrainedToSize_lineBreakMode(text, font, c.limit, c.mode);
    EXPECT_LE(s.width, c.limit.width);
    if (c.lines > 0)
      EXPECT_NEAR(s.height, c.lines * line, 2);
    else
      EXPECT_GT(s.height, 2 * line);
  }
  // Character wrapping breaks a long word that word wrapping cannot.
  const Size chars = sizeWithFont_constrainedToSize_lineBreakMode("abcdefghijklmnopqrstuvwxyz", font, {60, 1000},
                                                                  LineBreakMode::CharacterWrap);
  EXPECT_LE(chars.width, 60);
  EXPECT_GT(chars.height, 2 * line);
}

TEST(Font, MeasuredLinesAreLimitedByTheStyle) {
  TextStyle style;
  style.font = Font::systemFontOfSize(15);
  style.lineBreakMode = LineBreakMode::WordWrap;
  const std::string text = "one two three four five six seven eight nine ten eleven twelve";
  style.numberOfLines = 0;
  const double all = measureText(text, style, 80).height;
  style.numberOfLines = 2;
  const double two = measureText(text, style, 80).height;
  style.numberOfLines = 1;
  style.lineBreakMode = LineBreakMode::TailTruncation;
  const Size one = measureText(text, style, 80);
  EXPECT_GT(all, two);
  EXPECT_NEAR(two, 2 * one.height, 1);
  EXPECT_LE(one.width, 80);
}

}  // namespace
