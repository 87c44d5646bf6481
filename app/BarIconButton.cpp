/*
 * Makes a square picture button for bars that forwards touch-up-inside to a callback.
 */
#include "app/BarIconButton.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

std::shared_ptr<ui::Button> makeBarIconButton(std::shared_ptr<ui::Image> image,
                                              std::function<void(ui::Control*)> onTap) {
  auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 44, 44));
  button->setImage_forState(std::move(image), ui::ControlStateNormal);
  // Insets of 7 on every side leave the picture 44 - 14 = 30 points.
  button->setContentEdgeInsets({7, 7, 7, 7});
  button->setShowsTouchWhenHighlighted(true);
  button->addTarget_action_forControlEvents(
      button.get(), [onTap = std::move(onTap)](ui::Control* s, ui::Event*) { onTap(s); },
      ui::ControlEventTouchUpInside);
  return button;
}
