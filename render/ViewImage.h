#pragma once

#include <memory>

namespace ui {
class Image;
class View;
}  // namespace ui

// Any view's drawn tree as an image of its bounds size (one pixel per
// point); a video view inside shows the picture it presented last.
std::shared_ptr<ui::Image> imageByRenderingView(ui::View& view);
