#include "player/SubtitleStyle.h"

#include <algorithm>

#include "app/DataHelper.h"
#include "platform/ui/Font.h"
#include "player/SubtitleLabel.h"

namespace {
// The phone's label sits this much lower: the height of its status bar.
constexpr double kPhoneExtra = 20;
// The layer's shadow lies this far right of and below the text.
constexpr double kShadowOffset = 2;
}  // namespace

SubtitleStyle SubtitleStyle::fromSettings() {
  SubtitleStyle s;
  s.fontColor = DataHelper::getFontColor();
  s.shadowColor = DataHelper::getShadowColor();
  s.borderColor = DataHelper::getBorderColor();
  s.fontSize = DataHelper::getFontSize();
  s.fontOffset = DataHelper::getFontOffset();
  s.shadowRadius = DataHelper::getShadowRadius();
  s.borderSize = DataHelper::getBorderSize();
  return s;
}

int SubtitleStyle::lineCount(std::string_view text) {
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

ui::Rect SubtitleStyle::labelFrame(int lines, int fontSize, int fontOffset, ui::Size video, bool phone) {
  const double h = static_cast<double>(fontSize + 1) * lines;
  const double y = video.height + (phone ? kPhoneExtra : 0) - fontOffset - h;
  return ui::Rect(0, y, video.width, h);
}

void SubtitleStyle::applyTo(SubtitleLabel& label, const std::string& text, ui::Size video, bool phone,
                            double bottomLimit) const {
  // Text drawn past the label's bounds repaints where it was, too.
  const bool changes = label.text() != text || label.font().pointSize() != fontSize;
  if (changes) label.willChangeAppearance();
  label.setText(text);
  label.setFont(ui::Font::systemFontOfSize(fontSize));
  label.setBorderSize(borderSize);
  label.setBorderColor(borderColor);
  label.setTextColor(fontColor);
  ui::Layer& layer = label.layer();
  layer.setShadowColor(shadowColor);
  layer.setShadowOffset(ui::Size{kShadowOffset, kShadowOffset});
  layer.setShadowRadius(shadowRadius);
  layer.setShadowOpacity(1.0);
  layer.setMasksToBounds(false);
  label.setClipsToBounds(false);
  label.setShowsAllLines(true);
  label.setLineBreakMode(ui::LineBreakMode::WordWrap);
  label.setTextAlignment(ui::TextAlignment::Center);
  label.setBackgroundColor(ui::Color());
  // The outline reaches borderSize / 2 past the glyphs, the layer's shadow
  // kShadowOffset plus its radius: a wrapped line keeps that far from the
  // picture's sides, the block from the limits.
  const double outline = borderSize;
  const double side = outline + kShadowOffset + shadowRadius;
  const double below = outline + kShadowOffset + shadowRadius;
  const double wrapWidth = std::max(1.0, video.width - 2 * side);
  const SubtitleLabel::TextBlock block = label.textBlock(wrapWidth);
  int lines = lineCount(text);
  ui::Rect frame = labelFrame(lines, fontSize, fontOffset, video, phone);
  if (block.lines > lines) {
    lines = block.lines;
    const ui::Rect grown = labelFrame(lines, fontSize, fontOffset, video, phone);
    frame = ui::Rect(side, grown.y(), wrapWidth, grown.height());
  }
  // The text is drawn centred on the label, whatever the label's height.
  const double halfText = block.height / 2;
  if (const double bottom = frame.midY() + halfText + below; bottom > bottomLimit)
    frame.origin.y -= bottom - bottomLimit;
  if (const double top = frame.midY() - halfText - outline; top < 0) frame.origin.y -= top;
  label.setFrame(frame);
  label.setNumberOfLines(lines);
  if (changes) label.didChangeAppearance();
}
