/*
 * Builds a new view tree on each call: a dark root that stretches with its superview, with
 * children at fixed points from the top-left and the full-width ones sized to the given width less
 * 40 points of margin. The label, button, slider and field get tags 1 to 4 so a check can find
 * them. The card and the turned label give the renderer rounded corners, a border, a shadow and a
 * non-axis-aligned transform to draw.
 */
#include "platform/ui/SelfTestTree.h"

#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

namespace ui {

std::shared_ptr<View> SelfTestTree::build(Size size) {
  auto root = std::make_shared<View>(Rect(0, 0, size.width, size.height));
  root->setBackgroundColor(Color::colorWithWhite_alpha(0.2, 1));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);

  // For a width of 320 the label is 280 wide at x 20.
  auto label = std::make_shared<Label>(Rect(20, 20, size.width - 40, 30));
  label->setTag(1);
  label->setText("Taps: 0");
  label->setTextColor(Color::whiteColor());
  label->setBackgroundColor(Color::clearColor());
  label->setFont(Font::boldSystemFontOfSize(20));
  label->setShadowColor(Color::blackColor());
  label->setShadowOffset({0, 1});
  root->addSubview(label);

  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setTag(2);
  button->setFrame(Rect(20, 64, 120, 40));
  button->setBackgroundColor(Color::colorWithRed_green_blue_alpha(0.2, 0.45, 0.9, 1));
  button->layer().setCornerRadius(8);
  button->setTitle_forState("Tap me", ControlStateNormal);
  button->setTitleColor_forState(Color::colorWithWhite_alpha(0.8, 1), ControlStateHighlighted);
  button->setShowsTouchWhenHighlighted(true);
  // The count lives in a shared int the closure holds, so every call of the callback adds to the
  // same counter.
  auto taps = std::make_shared<int>(0);
  // Captured as a raw pointer, so the closure does not keep the label alive.
  Label* labelRef = label.get();
  // No target object; the closure runs on touch-up-inside and sets the label to "Taps: 1", "Taps:
  // 2" and so on.
  button->addTarget_action_forControlEvents(
      nullptr, [taps, labelRef](Control*, Event*) { labelRef->setText("Taps: " + std::to_string(++*taps)); },
      ControlEventTouchUpInside);
  root->addSubview(button);

  auto slider = std::make_shared<Slider>(Rect(20, 120, size.width - 40, 23));
  slider->setTag(3);
  slider->setValue(0.3f);
  root->addSubview(slider);

  auto field = std::make_shared<TextField>(Rect(20, 160, size.width - 40, 31));
  field->setTag(4);
  field->setBorderStyle(TextBorderStyle::RoundedRect);
  field->setFont(Font::systemFontOfSize(17));
  field->setPlaceholder("Type here");
  root->addSubview(field);

  auto progress = std::make_shared<ProgressView>(Rect(20, 210, size.width - 40, ProgressView::kDefaultHeight));
  progress->setProgress(0.6f);
  root->addSubview(progress);

  auto card = std::make_shared<View>(Rect(20, 240, 120, 80));
  card->setBackgroundColor(Color::orangeColor());
  card->layer().setCornerRadius(10);
  card->layer().setBorderWidth(2);
  card->layer().setBorderColor(Color::whiteColor());
  card->layer().setShadowColor(Color::blackColor());
  // A shadow colour, opacity, offset and radius are all set so the card's shadow is drawn, blurred
  // and offset 3 points down and right.
  card->layer().setShadowOpacity(0.8);
  card->layer().setShadowOffset({3, 3});
  card->layer().setShadowRadius(6);
  root->addSubview(card);

  auto turned = std::make_shared<Label>(Rect(170, 260, 120, 30));
  turned->setText("Turned");
  turned->setTextAlignment(TextAlignment::Center);
  // A quarter turn, so the 120 by 30 label is drawn standing on end.
  turned->setTransform(AffineTransform::rotation(M_PI / 2));
  root->addSubview(turned);

  // Built without a frame and placed by its centre after.
  auto busy = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
  busy->setCenter({80, 360});
  busy->startAnimating();
  root->addSubview(busy);
  return root;
}

}  // namespace ui
