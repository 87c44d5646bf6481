#pragma once

#include <optional>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"

// A label that draws its text with an outline around filled glyphs: the
// text is stroked borderSize points wide in borderColor (dark grey when
// none is set), then filled in the text colour. The label's own text
// shadow goes with the outline only; a shadow under the whole text is the
// layer's. The simple tags of subtitle text (<i>, <b>, <u>, <s>,
// <font color>) are drawn as styled text; the rest is drawn as it stands.
//
// The player sets the same text every 0.1 s: the text is laid out again
// only when the text, font, size or line settings change, and both passes
// draw the one layout.
class SubtitleLabel : public ui::Label {
 public:
  explicit SubtitleLabel(const ui::Rect& frame = {});

  // Setting either does not redraw the label by itself.
  int borderSize() const { return borderSize_; }
  void setBorderSize(int size) { borderSize_ = size; }
  const std::optional<ui::Color>& borderColor() const { return borderColor_; }
  void setBorderColor(const std::optional<ui::Color>& color) { borderColor_ = color; }

  // Whether every line of the text is drawn even when the lines overflow
  // the label's height (centred on it), rather than only those that fit.
  // The player sizes its label by a rule of its own, not by the font.
  bool showsAllLines() const { return showsAllLines_; }
  void setShowsAllLines(bool all) { showsAllLines_ = all; }
  // The text as laid out for the last drawing: its height, width and lines.
  double laidOutHeight() const { return layout_.size().height; }
  double laidOutWidth() const { return layout_.size().width; }
  int laidOutLineCount() const { return layout_.lineCount(); }

  // What `text` takes laid out as this label lays it out, `width` points
  // wide in `font` with every line kept: lines longer than the width are
  // broken at word boundaries (between any two CJK characters), a word
  // longer than the width between characters.
  struct TextBlock {
    int lines = 0;
    double width = 0, height = 0;
  };
  static TextBlock measure(const std::string& text, const ui::Font& font, double width);
  // measure() of the label's own text and font, kept while they and the
  // width stay the same (the player asks every 0.1 s).
  TextBlock textBlock(double width) const;
  // Text taller than the label is drawn centred on it, past its top and
  // bottom: all of that is the label's to repaint.
  ui::Rect visualBounds() const override;

  void drawTextInRect(const ui::Rect& rect) override;

  // How many times the text was laid out (for checking that redraws of the
  // same text do not lay it out again).
  int layoutCount() const { return layoutCount_; }

  // Makes "SubtitleLabel" available to interface layouts.
  static void registerLayoutClass();

 private:
  // Everything the layout depends on.
  struct LayoutKey {
    std::string text;
    ui::Font font = ui::Font::systemFontOfSize(17);
    double width = 0, height = 0;
    int numberOfLines = 0;
    bool allLines = false;
    ui::LineBreakMode lineBreakMode = ui::LineBreakMode::WordWrap;
    ui::TextAlignment alignment = ui::TextAlignment::Left;
    bool operator==(const LayoutKey&) const = default;
  };

  void layOutIfChanged(const ui::Rect& rect);
  static ui::TextStyle textStyle(const ui::Font& font, ui::LineBreakMode mode, ui::TextAlignment alignment, int lines);
  ui::Color fillColor() const;

  int borderSize_ = 0;
  std::optional<ui::Color> borderColor_;
  bool showsAllLines_ = false;
  ui::TextLayout layout_;
  std::optional<LayoutKey> laidOut_;
  mutable std::optional<std::pair<LayoutKey, TextBlock>> measured_;  // the last textBlock()
  int layoutCount_ = 0;
};
