#pragma once

#include <string>
#include <string_view>

// The simple tags subtitle text carries (SubRip's <i>, <b>, <u>, <s> and
// <font color="...">, any case) as Pango markup, so they are drawn as
// styled text rather than shown. Everything else is text: a "<", ">" or
// "&" that is not part of such a tag is escaped, bytes that are not UTF-8
// become U+FFFD, and the answer always parses as markup. Tags closed out of
// order are nested properly, stray closing tags dropped, open ones closed at
// the end; a colour Pango does not know leaves the text's own colour.
class SubtitleMarkup {
 public:
  SubtitleMarkup() = delete;

  static std::string pangoMarkup(std::string_view text);
};
