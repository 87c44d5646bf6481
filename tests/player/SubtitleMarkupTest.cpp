// Subtitle tags to Pango markup: styled where they are tags, escaped text
// everywhere else, and always markup that parses.

#include "player/SubtitleMarkup.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>

namespace {

// The text a markup string shows, or nullopt when it does not parse.
std::optional<std::string> shownText(const std::string& markup) {
  char* plain = nullptr;
  if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, &plain, nullptr, nullptr)) return std::nullopt;
  std::string text(plain);
  g_free(plain);
  return text;
}

TEST(SubtitleMarkup, TagsBecomeStylesAndEverythingElseStaysText) {
  const struct {
    const char* in;
    const char* markup;
    const char* shown;
  } cases[] = {
      {"plain line", "plain line", "plain line"},
      {"<i>Hello</i> world", "<i>Hello</i> world", "Hello world"},
      {"<I>Up</I> <B>case</b>", "<i>Up</i> <b>case</b>", "Up case"},
      {"<u>a</u><s>b</s>", "<u>a</u><s>b</s>", "ab"},
      {"<font color=\"#ff0000\">red</font>", "<span foreground=\"#ff0000\">red</span>", "red"},
      {"<font color='Yellow' face=\"Arial\">y</font>", "<span foreground=\"Yellow\">y</span>", "y"},
      {"<FONT COLOR=#0f0>g</FONT>", "<span foreground=\"#0f0\">g</span>", "g"},
      {"<font color=\"nocolour\">n</font>", "<span>n</span>", "n"},
      {"<font color=\"#f00\" onload=\"x\">q</font>", "<span foreground=\"#f00\">q</span>", "q"},
      // Text that merely looks like markup.
      {"a < b && c > d", "a &lt; b &amp;&amp; c &gt; d", "a < b && c > d"},
      {"I <3 you", "I &lt;3 you", "I <3 you"},
      {"<image> <br> <b2>", "&lt;image&gt; &lt;br&gt; &lt;b2&gt;", "<image> <br> <b2>"},
      {"&amp; &#60;", "&amp;amp; &amp;#60;", "&amp; &#60;"},
      {"<span foreground=\"red\">x</span>", "&lt;span foreground=\"red\"&gt;x&lt;/span&gt;",
       "<span foreground=\"red\">x</span>"},
      {"<<i>x</i>", "&lt;<i>x</i>", "<x"},
      {"<i", "&lt;i", "<i"},
      // Unbalanced tags still give balanced markup.
      {"<i>open", "<i>open</i>", "open"},
      {"stray</b> end", "stray end", "stray end"},
      {"<b><i>x</b>y</i>", "<b><i>x</i></b><i>y</i>", "xy"},
      {"<i>one\ntwo</i>", "<i>one\ntwo</i>", "one\ntwo"},
      {"bad \xff byte", "bad \xef\xbf\xbd byte", "bad \xef\xbf\xbd byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string markup = SubtitleMarkup::pangoMarkup(c.in);
    EXPECT_EQ(markup, c.markup);
    EXPECT_EQ(shownText(markup), std::optional<std::string>(c.shown));
  }
}

}  // namespace
