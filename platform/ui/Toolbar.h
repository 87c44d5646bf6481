#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/View.h"

namespace ui {

// A bar of items along the bottom of a screen. Items sit left to right;
// flexible spaces share what width is left, fixed spaces take their width.
// Subclasses may draw their own background by overriding drawRect.
class Toolbar : public View {
 public:
  static constexpr double kHeight = 44;

  explicit Toolbar(const Rect& frame = {});

  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items);
  void setItems_animated(std::vector<std::shared_ptr<BarButtonItem>> items, bool) { setItems(std::move(items)); }
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style);
  const std::optional<Color>& tintColor() const { return tint_; }
  void setTintColor(const std::optional<Color>& tint);

  void layoutSubviews() override;
  void drawRect(const Rect& rect) override;
  Size sizeThatFits(Size size) const override { return {size.width, kHeight}; }

 private:
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  std::vector<std::shared_ptr<View>> shown_;
  BarStyle barStyle_ = BarStyle::Default;
  std::optional<Color> tint_;
};

}  // namespace ui
