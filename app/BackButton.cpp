/*
 * Builds the back button item shared by layout-built screens: a picture button with a localized
 * title whose touch-up-inside calls the caller's callback. The button is both the target and the
 * sender passed on.
 */
#include "app/BackButton.h"

#include "platform/base/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

std::shared_ptr<ui::BarButtonItem> makeBackButtonItem(std::function<void(ui::Control*)> onTap) {
  // The fixed 85 x 34 frame is the whole item's size; the bar does not resize the custom view
  // here.
  auto back = std::make_shared<ui::Button>(ui::Rect(0, 0, 85, 34));
  back->setBackgroundImage_forState(ui::Image::imageNamed("btnback.png"), ui::ControlStateNormal);
  back->setShowsTouchWhenHighlighted(true);
  back->setTitleColor_forState(ui::Color::lightGrayColor(), ui::ControlStateNormal);
  back->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
  back->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
  back->setTitleEdgeInsets({0, 10, 0, 2});
  back->setTitle_forState(base::Bundle::main().localizedString("BtnBack"), ui::ControlStateNormal);
  // `onTap` is moved into the action, so the item owns the callback for as long as the button
  // lives; the sender handed to it is the button.
  back->addTarget_action_forControlEvents(
      back.get(), [onTap = std::move(onTap)](ui::Control* s, ui::Event*) { onTap(s); }, ui::ControlEventTouchUpInside);
  // The item wraps the button as its custom view.
  return ui::BarButtonItem::initWithCustomView(back);
}
