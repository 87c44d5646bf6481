#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

namespace ui {

// What a navigation bar shows for one screen: a title (or a title view)
// and the items on its left and right. The bar showing the item is told of
// every change.
class NavigationItem {
 public:
  explicit NavigationItem(std::string title = {}) : title_(std::move(title)) {}
  NavigationItem(const NavigationItem&) = delete;
  NavigationItem& operator=(const NavigationItem&) = delete;

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::shared_ptr<View>& titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> view);
  const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
  void setLeftBarButtonItem_animated(std::shared_ptr<BarButtonItem> item, bool) {
    setLeftBarButtonItem(std::move(item));
  }
  const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);
  void setRightBarButtonItem_animated(std::shared_ptr<BarButtonItem> item, bool) {
    setRightBarButtonItem(std::move(item));
  }
  // The item shown to go back to this screen from the next one; none means
  // a Back button titled with this item's title.
  const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool hides);

  // Set by the bar that shows the item.
  void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

 private:
  void changed() {
    if (changed_) changed_();
  }

  std::string title_;
  std::shared_ptr<View> titleView_;
  std::shared_ptr<BarButtonItem> left_, right_, back_;
  bool hidesBack_ = false;
  std::function<void()> changed_;
};

}  // namespace ui
