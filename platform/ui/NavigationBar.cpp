/*
 * Shows a stack of navigation items as a bar: the top item's left, right and title views, or a
 * title label and a back button that the constructor builds. setItems, push and pop change the
 * stack, move the change handler to the new top item and call refresh. refresh swaps the shown
 * subviews and lays them out at once. layoutSubviews puts the back button or left item at the left
 * margin and the right item at the right, then centres the title between them. drawRect paints a
 * background image or a gradient from barColours.
 */
#include "platform/ui/NavigationBar.h"

#include <cairo.h>

#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace ui {

namespace {

constexpr double kSideMargin = 6;
constexpr double kTitleGap = 8;

// Top and bottom colours of the bar's own gradient for a style.
void barColours(BarStyle style, const std::optional<Color>& tint, double top[3], double bottom[3]) {
  double r = 0.20, g = 0.36, b = 0.62;  // a calm blue
  // Styles other than Default start from a dark grey; a tint replaces either.
  if (style != BarStyle::Default) r = g = b = 0.10;
  if (tint) {
    double a;
    // A tint that cannot give red, green and blue falls back to the same dark grey.
    if (!tint->getRed_green_blue_alpha(&r, &g, &b, &a)) r = g = b = 0.1;
  }
  // The top colour is the bottom lightened by 0.10 per channel, capped at 1; the default blue
  // gives (0.30, 0.46, 0.72).
  top[0] = std::min(1.0, r + 0.10), top[1] = std::min(1.0, g + 0.10), top[2] = std::min(1.0, b + 0.10);
  bottom[0] = r, bottom[1] = g, bottom[2] = b;
}

}  // namespace

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setBackgroundColor(Color::clearColor());
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setFont(Font::boldSystemFontOfSize(18));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setShadowColor(Color::colorWithWhite_alpha(0, 0.35));
  titleLabel_->setShadowOffset({0, -1});
  addSubview(titleLabel_);

  backButton_ = std::make_shared<Button>();
  backButton_->titleLabel()->setFont(Font::systemFontOfSize(15));
  // A long title keeps its start, which says where Back goes.
  backButton_->titleLabel()->setLineBreakMode(LineBreakMode::TailTruncation);
  backButton_->setTitleColor_forState(Color::whiteColor(), ControlStateNormal);
  backButton_->setTitleColor_forState(Color::colorWithWhite_alpha(1, 0.6), ControlStateHighlighted);
  // An onBack_ handler replaces the default pop entirely.
  backButton_->addTarget_action_forControlEvents(
      this,
      [this](Control*, Event*) {
        if (onBack_) {
          onBack_();
        } else {
          popNavigationItemAnimated(true);
        }
      },
      ControlEventTouchUpInside);
  // Stays hidden until refresh finds an item below the top.
  backButton_->setHidden(true);
  addSubview(backButton_);
}

void NavigationBar::setBarStyle(BarStyle style) {
  barStyle_ = style;
  setNeedsDisplay();
}

void NavigationBar::setTintColor(const std::optional<Color>& tint) {
  tint_ = tint;
  setNeedsDisplay();
}

void NavigationBar::setBackgroundImage_forBarMetrics(std::shared_ptr<Image> image, BarMetrics metrics) {
  // There are two slots: LandscapePhone uses slot 1 and every other metrics value uses slot 0.
  backgrounds_[metrics == BarMetrics::LandscapePhone ? 1 : 0] = std::move(image);
  setNeedsDisplay();
}

std::shared_ptr<Image> NavigationBar::backgroundImageForBarMetrics(BarMetrics metrics) const {
  return backgrounds_[metrics == BarMetrics::LandscapePhone ? 1 : 0];
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
  for (auto& old : items_) old->setChangeHandler(nullptr);
  items_ = std::move(items);
  // Only the new last item is watched, so a change to it refreshes the bar.
  if (!items_.empty()) watch(items_.back().get());
  refresh();
}

void NavigationBar::pushNavigationItem_animated(std::shared_ptr<NavigationItem> item, bool) {
  if (!item) return;
  // The old top is unwatched before the new one takes the handler.
  if (!items_.empty()) items_.back()->setChangeHandler(nullptr);
  items_.push_back(std::move(item));
  watch(items_.back().get());
  refresh();
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItemAnimated(bool) {
  // The bottom item is never popped; with fewer than two items nothing changes and null is
  // returned.
  if (items_.size() < 2) return nullptr;
  auto top = items_.back();
  top->setChangeHandler(nullptr);
  items_.pop_back();
  watch(items_.back().get());
  refresh();
  return top;
}

void NavigationBar::watch(NavigationItem* item) {
  item->setChangeHandler([this] { refresh(); });
}

View* NavigationBar::backButton() const { return backButton_->isHidden() ? nullptr : backButton_.get(); }

void NavigationBar::refresh() {
  // Take down what the previous top item showed.
  for (auto* shown : {&shownLeft_, &shownRight_, &shownTitle_}) {
    // A view is taken down only if it is still this bar's child.
    if (*shown && (*shown)->superview() == this) (*shown)->removeFromSuperview();
    shown->reset();
  }
  backButton_->setHidden(true);
  NavigationItem* top = topItem();
  titleLabel_->setText(top ? top->title() : std::string());
  // When the top item has a title view, that view is shown in place of the label.
  titleLabel_->setHidden(!top || top->titleView());
  if (top) {
    if (top->leftBarButtonItem()) {
      shownLeft_ = top->leftBarButtonItem()->barView();
    } else if (NavigationItem* below = backItem(); below && !top->hidesBackButton()) {
      const auto& back = below->backBarButtonItem();
      // The title comes from the lower item's back item, else its title, else "Back"; a lower item
      // titled "Mail" gives "‹ Mail".
      const std::string title = back ? back->title() : (below->title().empty() ? "Back" : below->title());
      backButton_->setTitle_forState("\u2039 " + title, ControlStateNormal);
      backButton_->setHidden(false);
    }
    if (top->rightBarButtonItem()) shownRight_ = top->rightBarButtonItem()->barView();
    shownTitle_ = top->titleView();
  }
  for (auto* shown : {&shownLeft_, &shownRight_, &shownTitle_}) {
    if (*shown) addSubview(*shown);
  }
  // Laying out at once gives the newly added views their frames before the next draw.
  setNeedsLayout();
  layoutIfNeeded();
  setNeedsDisplay();
}

void NavigationBar::layoutSubviews() {
  const Rect b = bounds();
  auto placeVertically = [&](View& v, double x) {
    const Rect f = v.frame();
    v.setFrame({x, std::floor((b.height() - f.height()) / 2), f.width(), f.height()});
  };
  double left = kSideMargin, right = b.width() - kSideMargin;
  if (!backButton_->isHidden()) {
    // The width is the text width plus 12, capped at a third of the bar; a 320-wide bar caps it at
    // about 106.7.
    const double w =
        std::min(b.width() / 3, sizeWithFont(backButton_->currentTitle(), Font::systemFontOfSize(15)).width + 12);
    backButton_->setFrame({kSideMargin, 0, w, 30});
    placeVertically(*backButton_, kSideMargin);
    left = backButton_->frame().maxX();
  }
  if (shownLeft_) {
    placeVertically(*shownLeft_, kSideMargin);
    left = shownLeft_->frame().maxX();
  }
  if (shownRight_) {
    placeVertically(*shownRight_, b.width() - kSideMargin - shownRight_->frame().width());
    right = shownRight_->frame().x();
  }
  // The title stays centred on the bar while it fits between the items.
  const double half = std::max(0.0, std::min(b.width() / 2 - left, right - b.width() / 2) - kTitleGap);
  const Rect titleRect{b.width() / 2 - half, 0, 2 * half, b.height()};
  titleLabel_->setFrame(titleRect);
  // A title view keeps its own size and is centred on the bar, regardless of the items.
  if (shownTitle_) {
    const Rect f = shownTitle_->frame();
    shownTitle_->setFrame(
        {std::floor(b.width() / 2 - f.width() / 2), std::floor((b.height() - f.height()) / 2), f.width(), f.height()});
  }
}

void NavigationBar::drawRect(const Rect&) {
  cairo_t* cr = GraphicsContext::current()->cairo();
  const Rect b = bounds();
  // Only the Default slot is drawn here.
  if (auto image = backgroundImageForBarMetrics(BarMetrics::Default)) {
    image->drawInRect(b);
    return;
  }
  double top[3], bottom[3];
  barColours(barStyle_, tint_, top, bottom);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, b.y(), 0, b.maxY());
  cairo_pattern_add_color_stop_rgb(g, 0, top[0], top[1], top[2]);
  cairo_pattern_add_color_stop_rgb(g, 1, bottom[0], bottom[1], bottom[2]);
  cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // A hairline under the bar.
  cairo_rectangle(cr, b.x(), b.maxY() - 0.5, b.width(), 0.5);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
}

}  // namespace ui
