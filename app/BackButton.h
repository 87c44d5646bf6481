#pragma once

#include <functional>
#include <memory>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Control.h"

// The back button the screens built from layouts share: the "btnback"
// picture, 85 x 34 points, the localized "BtnBack" in light grey 12-point
// type, centred with its title nudged right of the arrow. `onTap` runs on
// touch-up-inside.
std::shared_ptr<ui::BarButtonItem> makeBackButtonItem(std::function<void(ui::Control*)> onTap);
