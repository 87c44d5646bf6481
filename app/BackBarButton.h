#pragma once

#include <functional>
#include <memory>

namespace ui {
class BarButtonItem;
class Control;
}  // namespace ui

// The back button the layout-built screens share: "btnback.png", light grey
// 12-point title "BtnBack", centred, insets left 10 and right 2.
std::shared_ptr<ui::BarButtonItem> makeBackBarButton(double width, std::function<void(ui::Control*)> onTap);
