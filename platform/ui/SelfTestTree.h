#pragma once

#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {

class View;

// A plain tree of the toolkit's views (label, buttons, slider, text field,
// progress bar, busy wheel, a shadowed rounded card, a turned view), used
// to check a window end to end. Tags: 1 the label, 2 the button (tapping it
// counts in the label), 3 the slider, 4 the text field.
class SelfTestTree {
 public:
  static std::shared_ptr<View> build(Size size);
};

}  // namespace ui
