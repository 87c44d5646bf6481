#include "player/SubtitleStyle.h"

#include <algorithm>

#include "app/DataHelper.h"
#include "platform/ui/Font.h"
#include "player/SubtitleLabel.h"

namespace {
// The phone's label sits this much lower: the height of its status bar.
constexpr double kPhoneExtra = 20;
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

void SubtitleStyle::applyTo(SubtitleLabel& label, const std::string& text, ui::Size video, bool phone) const {
  label.setText(text);
  label.setFont(ui::Font::systemFontOfSize(fontSize));
  label.setBorderSize(borderSize);
  label.setBorderColor(borderColor);
  label.setTextColor(fontColor);
  ui::Layer& layer = label.layer();
  layer.setShadowColor(shadowColor);
  layer.setShadowOffset(ui::Size{2, 2});
  layer.setShadowRadius(shadowRadius);
  layer.setShadowOpacity(1.0);
  layer.setMasksToBounds(false);
  label.setClipsToBounds(false);
  label.setShowsAllLines(true);
  label.setLineBreakMode(ui::LineBreakMode::WordWrap);
  label.setTextAlignment(ui::TextAlignment::Center);
  label.setBackgroundColor(ui::Color());
  const int lines = lineCount(text);
  label.setFrame(labelFrame(lines, fontSize, fontOffset, video, phone));
  label.setNumberOfLines(lines);
}
