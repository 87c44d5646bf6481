/*
 * Builds a table row view and its private helper views. Lazily made labels and an image view sit
 * in a content view. refreshSelectionLook keeps the selection background, highlighted labels and
 * the accessory mark in step with the selected and highlighted flags. layoutSubviews first
 * reserves the right edge for the Delete button or the accessory, then lays out the image and
 * labels in what remains.
 */
#include "platform/ui/TableViewCell.h"

#include <cairo.h>

#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace ui {

namespace {

constexpr double kMargin = 10;
constexpr double kAccessoryWidth = 20;
// Width of the Delete button; layoutSubviews also leaves an 8-point gap to its right.
constexpr double kDeleteWidth = 74;

// The look of a selected row in the blue style.
class SelectionBackground : public View {
 public:
  // Does not take touches, so taps over the highlighted row still reach the cell.
  explicit SelectionBackground(bool blue) : blue_(blue) { setUserInteractionEnabled(false); }
  void drawRect(const Rect&) override {
    cairo_t* cr = GraphicsContext::current()->cairo();
    const Rect b = bounds();
    // The gradient runs vertically from the top edge to the bottom edge; the flag picks the blue
    // or gray pair of stops.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, b.y(), 0, b.maxY());
    if (blue_) {
      cairo_pattern_add_color_stop_rgb(g, 0, 0.02, 0.55, 0.96);
      cairo_pattern_add_color_stop_rgb(g, 1, 0.00, 0.37, 0.90);
    } else {
      cairo_pattern_add_color_stop_rgb(g, 0, 0.85, 0.85, 0.87);
      cairo_pattern_add_color_stop_rgb(g, 1, 0.76, 0.76, 0.78);
    }
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    cairo_set_source(cr, g);
    cairo_fill(cr);
    // The pattern is released once the fill has used it.
    cairo_pattern_destroy(g);
  }

 private:
  bool blue_;
};

// The chevron of a disclosure indicator or the tick of a check mark.
class AccessoryMark : public View {
 public:
  // Fixed at 20 by 20; the cell's layout keeps this size and only moves the mark.
  explicit AccessoryMark(TableViewCellAccessoryType type) : View(Rect(0, 0, kAccessoryWidth, 20)), type_(type) {
    setUserInteractionEnabled(false);
  }
  void setHighlightedLook(bool on) {
    highlighted_ = on;
    setNeedsDisplay();
  }
  void drawRect(const Rect&) override {
    cairo_t* cr = GraphicsContext::current()->cairo();
    const Rect b = bounds();
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // On a highlighted row the mark turns white so it reads on the selection background.
    if (highlighted_) {
      cairo_set_source_rgb(cr, 1, 1, 1);
    } else if (type_ == TableViewCellAccessoryType::Checkmark) {
      cairo_set_source_rgb(cr, 0x0a / 255.0, 0x84 / 255.0, 1.0);  // the accent
    } else {
      cairo_set_source_rgb(cr, 0.62, 0.62, 0.66);
    }
    const double cx = b.midX(), cy = b.midY();
    if (type_ == TableViewCellAccessoryType::Checkmark) {
      cairo_move_to(cr, cx - 6, cy);
      cairo_line_to(cr, cx - 2, cy + 5);
      cairo_line_to(cr, cx + 6, cy - 6);
    } else {
      cairo_move_to(cr, cx - 3, cy - 6);
      cairo_line_to(cr, cx + 3, cy);
      cairo_line_to(cr, cx - 3, cy + 6);
    }
    cairo_stroke(cr);
  }

 private:
  TableViewCellAccessoryType type_;
  bool highlighted_ = false;
};

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, kDefaultHeight)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  setBackgroundColor(Color::whiteColor());
  // The content view starts at the cell's full bounds; layoutSubviews narrows it when an accessory
  // or Delete button appears.
  contentView_ = std::make_shared<View>(bounds());
  contentView_->setBackgroundColor(Color::clearColor());
  addSubview(contentView_);
  separator_ = std::make_shared<View>();
  separator_->setUserInteractionEnabled(false);
  // Hidden until the table calls setSeparator.
  separator_->setHidden(true);
  addSubview(separator_);
}

std::shared_ptr<TableViewCell> TableViewCell::initWithStyle_reuseIdentifier(TableViewCellStyle style,
                                                                            const std::string& reuseIdentifier) {
  return std::make_shared<TableViewCell>(style, reuseIdentifier);
}

std::shared_ptr<TableViewCell> TableViewCell::initWithFrame_reuseIdentifier(const Rect& frame,
                                                                            const std::string& reuseIdentifier) {
  // Always the Default style, so this cell has no detail label.
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, reuseIdentifier);
  cell->setFrame(frame);
  return cell;
}

Label* TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setBackgroundColor(Color::clearColor());
    textLabel_->setFont(Font::boldSystemFontOfSize(17));
    textLabel_->setHighlightedTextColor(Color::whiteColor());
    // A label made while the row is already selected or highlighted starts in the matching state.
    textLabel_->setHighlighted(selected_ || highlighted_);
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_.get();
}

Label* TableViewCell::detailTextLabel() {
  // The Default style never has a detail label, so callers must handle null here.
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setBackgroundColor(Color::clearColor());
    // Subtitle detail text is smaller because it shares the row height with the main label.
    detailTextLabel_->setFont(Font::systemFontOfSize(style_ == TableViewCellStyle::Subtitle ? 13 : 15));
    detailTextLabel_->setTextColor(style_ == TableViewCellStyle::Value1
                                       ? Color::colorWithRed_green_blue_alpha(0.22, 0.33, 0.53, 1)
                                       : Color::grayColor());
    detailTextLabel_->setHighlightedTextColor(Color::whiteColor());
    if (style_ == TableViewCellStyle::Value1) detailTextLabel_->setTextAlignment(TextAlignment::Right);
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_.get();
}

ImageView* TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ViewContentMode::Center);
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_.get();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  if (type == accessoryType_) return;
  accessoryType_ = type;
  // Only a mark this class made is swapped; a view set through setAccessoryView stays, and just
  // the stored type changes.
  if (!accessoryView_ || dynamic_cast<AccessoryMark*>(accessoryView_.get())) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_.reset();
    // Only these two types get a drawn mark; any other type leaves no accessory view.
    if (type == TableViewCellAccessoryType::DisclosureIndicator || type == TableViewCellAccessoryType::Checkmark) {
      accessoryView_ = std::make_shared<AccessoryMark>(type);
      addSubview(accessoryView_);
    }
  }
  setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
  if (style == selectionStyle_) return;
  selectionStyle_ = style;
  // The default background bakes in blue or gray when made, so it is dropped and rebuilt for the
  // new style.
  defaultSelectedBackground_.reset();
  refreshSelectionLook();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    // Index 0 keeps it behind the selection background, content view and separator.
    insertSubview_atIndex(backgroundView_, 0);
  }
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  selectedBackgroundView_ = std::move(view);
  refreshSelectionLook();
}

void TableViewCell::setSelected_animated(bool selected, bool) {
  if (selected == selected_) return;
  selected_ = selected;
  refreshSelectionLook();
}

void TableViewCell::setHighlighted_animated(bool highlighted, bool) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  refreshSelectionLook();
}

void TableViewCell::refreshSelectionLook() {
  // Selection style None shows no selection look even while selected.
  const bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  // Take down whichever selection background shows now.
  for (auto* v : {&selectedBackgroundView_, &defaultSelectedBackground_}) {
    if (*v && (*v)->superview() == this) (*v)->removeFromSuperview();
  }
  if (on) {
    std::shared_ptr<View> bg = selectedBackgroundView_;
    if (!bg) {
      if (!defaultSelectedBackground_) {
        defaultSelectedBackground_ =
            std::make_shared<SelectionBackground>(selectionStyle_ == TableViewCellSelectionStyle::Blue);
      }
      bg = defaultSelectedBackground_;
    }
    bg->setFrame(bounds());
    // The selection background goes just above the plain background, else at the bottom, so it
    // stays under the content view.
    if (backgroundView_ && backgroundView_->superview() == this) {
      insertSubview_aboveSubview(bg, backgroundView_.get());
    } else {
      insertSubview_atIndex(bg, 0);
    }
  }
  // Labels in the content view light up with the row.
  std::function<void(View*)> mark = [&](View* v) {
    if (auto* label = dynamic_cast<Label*>(v)) label->setHighlighted(on);
    if (auto* image = dynamic_cast<ImageView*>(v)) image->setHighlighted(on);
    for (auto& sub : v->subviews()) mark(sub.get());
  };
  mark(contentView_.get());
  if (auto* markView = dynamic_cast<AccessoryMark*>(accessoryView_.get())) markView->setHighlightedLook(on);
  setNeedsDisplay();
}

void TableViewCell::prepareForReuse() {
  // The Delete button is removed and the flags cleared so the next row starts with a plain,
  // unselected look.
  hideDeleteConfirmation();
  setHighlighted(false);
  setSelected(false);
}

void TableViewCell::showDeleteConfirmation(std::function<void()> onDelete) {
  if (!deleteButton_) {
    deleteButton_ = std::make_shared<Button>();
    deleteButton_->setTitle_forState(std::string("Delete"), ControlStateNormal);
    deleteButton_->titleLabel()->setFont(Font::boldSystemFontOfSize(15));
    deleteButton_->setTitleColor_forState(Color::whiteColor(), ControlStateNormal);
    deleteButton_->setBackgroundColor(Color::colorWithRed_green_blue_alpha(0.93, 0.20, 0.18, 1));
    deleteButton_->layer().setCornerRadius(6);
  }
  // Targets from an earlier showing are cleared first, so a reused button fires only this row's
  // callback.
  deleteButton_->removeTarget_forControlEvents(nullptr, ControlEventAllEvents);
  deleteButton_->addTarget_action_forControlEvents(
      this, [onDelete = std::move(onDelete)](Control*, Event*) { onDelete(); }, ControlEventTouchUpInside);
  addSubview(deleteButton_);
  setNeedsLayout();
  // Lays out at once so the button has its frame before this call returns.
  layoutIfNeeded();
}

void TableViewCell::hideDeleteConfirmation() {
  if (deleteButton_ && deleteButton_->superview() == this) {
    deleteButton_->removeFromSuperview();
    setNeedsLayout();
  }
}

Button* TableViewCell::deleteConfirmationButton() const {
  return deleteButton_ && deleteButton_->superview() == this ? deleteButton_.get() : nullptr;
}

void TableViewCell::setSeparator(bool shown, const Color& color, double inset) {
  separator_->setHidden(!shown);
  separator_->setBackgroundColor(color);
  separatorInset_ = inset;
  setNeedsLayout();
}

void TableViewCell::layoutSubviews() {
  const Rect b = bounds();
  double right = b.width();
  // The Delete button takes the right edge over the accessory. At width 320 it sits at x 238, and
  // the content view is 238 wide.
  if (deleteConfirmationButton()) {
    deleteButton_->setFrame({b.width() - kDeleteWidth - 8, 7, kDeleteWidth, std::max(0.0, b.height() - 14)});
    right = deleteButton_->frame().x();
  } else if (accessoryView_) {
    const Rect f = accessoryView_->frame();
    accessoryView_->setFrame(
        {b.width() - f.width() - kMargin, std::floor((b.height() - f.height()) / 2), f.width(), f.height()});
    right = accessoryView_->frame().x();
  }
  contentView_->setFrame({0, 0, right, b.height()});
  if (backgroundView_) backgroundView_->setFrame(b);
  separator_->setFrame({separatorInset_, b.height() - 1, b.width() - separatorInset_, 1});
  // Raised last so the line draws over the selection background and the content.
  bringSubviewToFront(separator_.get());

  double x = kMargin;
  const double w = contentView_->bounds().width();
  if (imageView_ && imageView_->image()) {
    const Size s = imageView_->image()->size();
    // The image keeps its natural size, and the text moves past it. A 30-wide image puts the text
    // at x 50.
    imageView_->setFrame({x, std::floor((b.height() - s.height) / 2), s.width, s.height});
    x += s.width + kMargin;
  }
  // Clamped at zero so a narrow content view never gives labels a negative width.
  const double textWidth = std::max(0.0, w - x - kMargin);
  if (detailTextLabel_ && style_ == TableViewCellStyle::Subtitle) {
    // Subtitle stacks the two labels. In a 44-high row the text takes y 3 to 25, and the detail
    // starts at y 22 with height 19.
    if (textLabel_) textLabel_->setFrame({x, 3, textWidth, std::floor(b.height() / 2)});
    detailTextLabel_->setFrame({x, std::floor(b.height() / 2), textWidth, std::floor(b.height() / 2) - 3});
  } else if (detailTextLabel_) {
    // Side-by-side styles split the width 55 to 45. With 270 points free, the text gets 148.5 and
    // the detail starts 148.5 further right.
    if (textLabel_) textLabel_->setFrame({x, 0, textWidth * 0.55, b.height()});
    detailTextLabel_->setFrame({x + textWidth * 0.55, 0, textWidth * 0.45, b.height()});
  } else if (textLabel_) {
    textLabel_->setFrame({x, 0, textWidth, b.height()});
  }
  for (auto* v : {&selectedBackgroundView_, &defaultSelectedBackground_}) {
    // A selection background already shown follows the cell when it is resized.
    if (*v && (*v)->superview() == this) (*v)->setFrame(b);
  }
}

void TableViewCell::drawRect(const Rect&) {}

}  // namespace ui
