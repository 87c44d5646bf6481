/*
 * Setters for the parts a navigation bar shows; each stores its value and then runs the change
 * handler so the showing bar can refresh.
 */
#include "platform/ui/NavigationItem.h"

namespace ui {

void NavigationItem::setTitle(const std::string& title) {
  title_ = title;
  changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
  // A replaced title view is detached from the bar; setting the same view again keeps it in place.
  if (titleView_ && titleView_ != view) titleView_->removeFromSuperview();
  titleView_ = std::move(view);
  changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  // Only a replaced item that has a view on the bar is detached.
  if (left_ && left_ != item && left_->barView()) left_->barView()->removeFromSuperview();
  left_ = std::move(item);
  changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  if (right_ && right_ != item && right_->barView()) right_->barView()->removeFromSuperview();
  right_ = std::move(item);
  changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  back_ = std::move(item);
  changed();
}

void NavigationItem::setHidesBackButton(bool hides) {
  hidesBack_ = hides;
  changed();
}

}  // namespace ui
