/*
 * Lays out and draws subtitle text for SubtitleLabel. Text first passes through SubtitleMarkup
 * into Pango markup and is laid out by ui::TextLayout. drawTextInRect calls layOutIfChanged, which
 * lays out again only when its LayoutKey differs from laidOut_, then strokes and fills that one
 * layout. measure and textBlock form a separate one-entry cache for size queries; visualBounds
 * uses it to widen the repaint area when the text overflows the label.
 */
#include "player/SubtitleLabel.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/LayoutLoader.h"
#include "player/SubtitleMarkup.h"

SubtitleLabel::SubtitleLabel(const ui::Rect& frame) : ui::Label(frame) {}

void SubtitleLabel::registerLayoutClass() {
  // Layouts create the label with an empty frame and size it themselves.
  ui::LayoutLoader::registerClass("SubtitleLabel", [] { return std::make_shared<SubtitleLabel>(); });
}

ui::Color SubtitleLabel::fillColor() const {
  ui::Color color = textColor();
  // The highlighted colour applies only when one is set.
  if (isHighlighted() && highlightedTextColor()) color = *highlightedTextColor();
  // A disabled label keeps its colour at 44% of its alpha: 1.0 becomes 0.44.
  if (!isEnabled()) color = color.colorWithAlphaComponent(color.alpha() * 0.44);
  return color;
}

ui::TextStyle SubtitleLabel::textStyle(const ui::Font& font, ui::LineBreakMode mode, ui::TextAlignment alignment,
                                       int lines) {
  ui::TextStyle style;
  style.font = font;
  style.lineBreakMode = mode;
  style.alignment = alignment;
  style.numberOfLines = lines;
  // Markup on, so the tags produced by pangoMarkup are read as styling rather than drawn.
  style.markup = true;
  return style;
}

SubtitleLabel::TextBlock SubtitleLabel::measure(const std::string& text, const ui::Font& font, double width) {
  ui::TextLayout layout;
  layout.layOut(SubtitleMarkup::pangoMarkup(text),
                textStyle(font, ui::LineBreakMode::WordWrap, ui::TextAlignment::Center, 0), width);
  const ui::Size size = layout.size();
  return {layout.lineCount(), size.width, size.height};
}

SubtitleLabel::TextBlock SubtitleLabel::textBlock(double width) const {
  LayoutKey key;
  key.text = text();
  key.font = font();
  key.width = width;
  // One entry only: a new text, font or width replaces it. The key's other fields stay at their
  // defaults, so they never cause a mismatch.
  if (!measured_ || !(measured_->first == key)) measured_.emplace(key, measure(key.text, key.font, width));
  return measured_->second;
}

ui::Rect SubtitleLabel::visualBounds() const {
  const ui::Rect own = ui::Label::visualBounds();
  if (text().empty()) return own;
  const ui::Rect b = bounds();
  const double textHeight = textBlock(b.width()).height;
  // Text that fits inside the bounds is drawn within them, so the label's own bounds are enough.
  if (textHeight <= b.height()) return own;
  // The outline and the label's text shadow reach past the glyphs, the
  // layer's shadow past those.
  const ui::Size offset = shadowOffset();
  // With outline 3 and text shadow offset (2, −1), reach is 3 + 2 = 5.
  const double reach = borderSize_ + std::max(std::abs(offset.width), std::abs(offset.height));
  // The text block is centred vertically: bounds 40 high and text 60 high start 10 above the top,
  // less the reach.
  ui::Rect drawn(b.x() - reach, b.y() + (b.height() - textHeight) / 2 - reach, b.width() + 2 * reach,
                 textHeight + 2 * reach);
  const double outset = layer().shadowOutset();
  if (outset > 0)
    drawn = drawn.unionWith(
        drawn.offsetBy(layer().shadowOffset().width, layer().shadowOffset().height).insetBy(-outset, -outset));
  return own.unionWith(drawn);
}

void SubtitleLabel::layOutIfChanged(const ui::Rect& rect) {
  LayoutKey key{text(),          font(),         rect.width(),    rect.height(),
                numberOfLines(), showsAllLines_, lineBreakMode(), textAlignment()};
  // Unchanged input leaves layout_ and layoutCount_ as they are.
  if (laidOut_ == key) return;
  ui::TextStyle style = textStyle(key.font, key.lineBreakMode, key.alignment, key.numberOfLines);
  const std::string markup = SubtitleMarkup::pangoMarkup(key.text);
  layout_.layOut(markup, style, key.width);
  // As a plain label does, lines that do not fit in the height are left out.
  if (!key.allLines && layout_.size().height > key.height && key.numberOfLines != 1) {
    // As many whole lines as fit, at least one: height 50 with a line height of 20 keeps 2,
    // further capped by a positive numberOfLines.
    int fit = std::max(1, static_cast<int>(std::floor(key.height / key.font.lineHeight())));
    if (key.numberOfLines > 0) fit = std::min(fit, key.numberOfLines);
    style.numberOfLines = fit;
    layout_.layOut(markup, style, key.width);
  }
  laidOut_ = std::move(key);
  ++layoutCount_;
}

void SubtitleLabel::drawTextInRect(const ui::Rect& rect) {
  ui::GraphicsContext* ctx = ui::GraphicsContext::current();
  if (!ctx || text().empty()) return;
  layOutIfChanged(rect);
  // Centred in the rect; the origin lies above the rect when the text overflows it.
  const ui::Point origin{rect.x(), rect.y() + (rect.height() - layout_.size().height) / 2};
  ctx->saveState();
  if (borderSize_ > 0) {
    // The outline, with the label's text shadow under it.
    ctx->setLineWidth(borderSize_);
    ctx->setLineJoinRound();
    ctx->setTextDrawingMode(ui::GraphicsContext::TextDrawingMode::Stroke);
    const ui::Size offset = shadowOffset();
    // The text shadow is drawn only with an outline, only when its colour is set, and only for a
    // nonzero offset.
    if (shadowColor() && (offset.width != 0 || offset.height != 0))
      layout_.draw(*ctx, {origin.x + offset.width, origin.y + offset.height}, *shadowColor());
    layout_.draw(*ctx, origin, borderColor_.value_or(ui::Color::darkGrayColor()));
  }
  // The fill comes after the stroke, so it covers the stroke's inner half and the outline shows
  // only outside the glyphs.
  ctx->setTextDrawingMode(ui::GraphicsContext::TextDrawingMode::Fill);
  layout_.draw(*ctx, origin, fillColor());
  // Restoring drops the line width, line join and drawing mode set above.
  ctx->restoreState();
}
