/*
 * Draws a section header: a coloured box 40 points high carrying a centred white title, with a
 * soft shadow, over a grey paper area below it. layoutSubviews computes the two rectangles that
 * drawRect then fills, so drawing depends on a layout pass having run first.
 */
#include "app/CustomHeader.h"

#include <cairo.h>

#include "platform/ui/GraphicsContext.h"

namespace {

void fillRect(cairo_t* cr, const ui::Rect& r) {
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_fill(cr);
}

}  // namespace

CustomHeader::CustomHeader() : ui::View() {
  setBackgroundColor(ui::Color::clearColor());
  setOpaque(false);
  _titleLabel = std::make_shared<ui::Label>();
  _titleLabel->setTextAlignment(ui::TextAlignment::Center);
  _titleLabel->setOpaque(false);
  _titleLabel->setBackgroundColor(ui::Color::clearColor());
  _titleLabel->setFont(ui::Font::boldSystemFontOfSize(20));
  _titleLabel->setTextColor(ui::Color::whiteColor());
  addSubview(_titleLabel);
  _lightColor = ui::Color::colorWithRed_green_blue_alpha(105 / 255.0, 179 / 255.0, 216 / 255.0, 1);
  _darkColor = ui::Color::colorWithRed_green_blue_alpha(21 / 255.0, 92 / 255.0, 136 / 255.0, 1);
}

CustomHeader::CustomHeader(const ui::Rect& frame) : ui::View(frame) {}

void CustomHeader::setLightColor(const ui::Color& color) {
  _lightColor = color;
  // The header is redrawn so the new box colour and shadow strength take effect.
  setNeedsDisplay();
}

void CustomHeader::layoutSubviews() {
  const ui::Rect b = bounds();
  _coloredBoxRect = ui::Rect(0, 5, b.width(), 40);
  // The box spans y 5 to 45, so a 60-point-high header gets 15 points of paper; 45 or less leaves
  // none.
  _paperRect = ui::Rect(0, _coloredBoxRect.maxY(), b.width(), b.height() - _coloredBoxRect.maxY());
  if (_titleLabel) _titleLabel->setFrame(_coloredBoxRect);
}

void CustomHeader::drawRect(const ui::Rect&) {
  cairo_t* cr = ui::GraphicsContext::current()->cairo();
  cairo_set_source_rgb(cr, 50 / 255.0, 50 / 255.0, 50 / 255.0);
  // Paper of zero or negative height, in headers 45 points high or less, is skipped.
  if (_paperRect.height() > 0) fillRect(cr, _paperRect);
  // A soft shadow 2 points below the box: grey 0.2 at half opacity spread
  // over about 3 points, as opaque as the box is (a see-through box casts
  // none).
  double r = 0, g = 0, b = 0, boxAlpha = 1;
  if (!_lightColor.getRed_green_blue_alpha(&r, &g, &b, &boxAlpha)) boxAlpha = 1;
  // Three rectangles, 3, 2 and 1 points wider than the box on each side, overlap, so the band
  // nearest the box is darkest. With an opaque box each layer has alpha 0.5 / 3, about 0.167.
  for (int i = 3; i >= 1; --i) {
    cairo_set_source_rgba(cr, 0.2, 0.2, 0.2, 0.5 / 3 * boxAlpha);
    fillRect(cr, ui::Rect(_coloredBoxRect.x() - i, _coloredBoxRect.y() + 2 - i, _coloredBoxRect.width() + 2 * i,
                          _coloredBoxRect.height() + 2 * i));
  }
  _lightColor.setSourceOn(cr);
  // The box is painted last and covers the middle of the shadow, so only the rim shows.
  fillRect(cr, _coloredBoxRect);
}
