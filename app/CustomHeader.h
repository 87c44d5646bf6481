#pragma once

#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// A section header: a coloured box 40 points high 5 points below the top
// with the title centred in it, and grey paper below it.
class CustomHeader : public ui::View {
 public:
  // The full header: title label and colours.
  CustomHeader();
  // A bare view: no label, no colours.
  explicit CustomHeader(const ui::Rect& frame);

  const std::shared_ptr<ui::Label>& titleLabel() const { return _titleLabel; }
  void setTitleLabel(std::shared_ptr<ui::Label> label) { _titleLabel = std::move(label); }
  const ui::Color& lightColor() const { return _lightColor; }
  void setLightColor(const ui::Color& color);
  // Kept for callers; not drawn.
  const ui::Color& darkColor() const { return _darkColor; }
  void setDarkColor(const ui::Color& color) { _darkColor = color; }
  const ui::Rect& coloredBoxRect() const { return _coloredBoxRect; }
  const ui::Rect& paperRect() const { return _paperRect; }

  void layoutSubviews() override;
  void drawRect(const ui::Rect& rect) override;

 private:
  std::shared_ptr<ui::Label> _titleLabel;
  ui::Color _lightColor;
  ui::Color _darkColor;
  ui::Rect _coloredBoxRect;
  ui::Rect _paperRect;
};
