#pragma once

#include <limits>
#include <string>
#include <string_view>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

class SubtitleLabel;

// How the player shows subtitle text: the user's style from the settings
// and where the label goes over the video.
struct SubtitleStyle {
  // Text size in points; distance of the text's bottom from the video
  // view's bottom; shadow radius; outline width.
  int fontSize = 18, fontOffset = 20, shadowRadius = 2, borderSize = 1;
  ui::Color fontColor = ui::Color::whiteColor();
  ui::Color shadowColor = ui::Color::blackColor();
  ui::Color borderColor = ui::Color::blackColor();

  // "fontsize", "fontoffset", "shadowradius", "bordersize", "fontcolor",
  // "shadowcolor", "bordercolor".
  static SubtitleStyle fromSettings();

  // Lines of `text` ("\n" separated); 1 for a text without a line break.
  static int lineCount(std::string_view text);
  // The label's frame for `lines` lines over a video view of `video` size:
  // full width, (fontSize + 1) points per line, its bottom fontOffset above
  // the video's bottom, which lies 20 points lower on a phone (its status
  // bar).
  static ui::Rect labelFrame(int lines, int fontSize, int fontOffset, ui::Size video, bool phone);

  // Shows `text` in the label with this style, placed over the video by
  // labelFrame() as far as it fits: lines longer than the picture is wide
  // are wrapped at word boundaries inside it (the label then grows by the
  // same rule for the lines it takes), and the label moves up until the
  // whole drawn block, outline and shadow included, is above `bottomLimit`
  // (the window's bottom, or the top of the controls while they show), and
  // down until it is below the top.
  void applyTo(SubtitleLabel& label, const std::string& text, ui::Size video, bool phone,
               double bottomLimit = std::numeric_limits<double>::infinity()) const;
};
