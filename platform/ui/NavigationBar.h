#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace ui {

class Button;
class Image;

enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };
enum class BarMetrics { Default = 0, LandscapePhone = 1 };

// The bar at the top of a screen. It holds a stack of navigation items
// and shows the top one: its left item (or a Back button when an item lies
// below it), its title and its right item. Subclasses may draw their own
// background by overriding drawRect.
class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;

  explicit NavigationBar(const Rect& frame = {});

  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style);
  const std::optional<Color>& tintColor() const { return tint_; }
  void setTintColor(const std::optional<Color>& tint);
  void setBackgroundImage_forBarMetrics(std::shared_ptr<Image> image, BarMetrics metrics);
  std::shared_ptr<Image> backgroundImageForBarMetrics(BarMetrics metrics) const;
  bool isTranslucent() const { return barStyle_ == BarStyle::BlackTranslucent; }

  const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
  void pushNavigationItem_animated(std::shared_ptr<NavigationItem> item, bool animated);
  std::shared_ptr<NavigationItem> popNavigationItemAnimated(bool animated);
  NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back().get(); }
  NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get(); }

  // Called when the Back button is tapped. Unset, the bar pops its top item.
  void setBackHandler(std::function<void()> handler) { onBack_ = std::move(handler); }

  // The views now shown, for tests: the title label, the Back button (when
  // one shows) and the left and right item views.
  Label* titleLabel() const { return titleLabel_.get(); }
  View* backButton() const;
  View* leftView() const { return shownLeft_.get(); }
  View* rightView() const { return shownRight_.get(); }

  void drawRect(const Rect& rect) override;
  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override { return {size.width, kHeight}; }

 private:
  void refresh();
  void watch(NavigationItem* item);

  BarStyle barStyle_ = BarStyle::Default;
  std::optional<Color> tint_;
  std::shared_ptr<Image> backgrounds_[2];
  std::vector<std::shared_ptr<NavigationItem>> items_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Button> backButton_;
  std::shared_ptr<View> shownLeft_, shownRight_, shownTitle_;
  std::function<void()> onBack_;
};

}  // namespace ui
