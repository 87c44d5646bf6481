#pragma once

#include <functional>
#include <memory>

namespace ui {
class Button;
class Control;
class Image;
}  // namespace ui

// A bar's picture button: the 30-point picture in a 44-point touch target,
// glowing while pressed, calling onTap on a tap.
std::shared_ptr<ui::Button> makeBarIconButton(std::shared_ptr<ui::Image> image,
                                              std::function<void(ui::Control*)> onTap);
