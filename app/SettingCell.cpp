#include "app/SettingCell.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"

namespace {
constexpr double kGap = 8;
}

SettingCell::SettingCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {}

void SettingCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  ui::Label* label = textLabel();
  if (!trailingControl_ || !label || trailingControl_->superview() != contentView().get()) return;
  const ui::Rect f = label->frame();
  double right = trailingControl_->frame().x() - kGap;
  // A right-aligned value label leaves its frame's left part empty: the row
  // text may use it (a short phone row keeps its text on one line).
  if (auto* value = dynamic_cast<ui::Label*>(trailingControl_);
      value && value->textAlignment() == ui::TextAlignment::Right) {
    right = trailingControl_->frame().maxX() - ui::sizeWithFont(value->text(), value->font()).width - kGap;
  }
  label->setFrame(ui::Rect(f.x(), f.y(), std::max(0.0, std::min(f.width(), right - f.x())), f.height()));
}

void SettingCell::showSwitchState(ui::Button& button) {
  button.setImage_forState(ui::Image::imageNamed(button.tag() ? "son.png" : "soff.png"), ui::ControlStateNormal);
}

void SettingCell::setSwitchState(ui::Button& button, bool on) {
  button.setTag(on ? 1 : 0);
  showSwitchState(button);
}
