/*
 * Builds bar items through four factories, each filling a different set of fields: a custom view;
 * a system kind with its title and style; a title; or an image. When an item has no custom view
 * and is not a space, the first call to barView makes a Button for it. The title, image and
 * enabled setters push their change into that button through refreshButton, which also sizes it.
 * Before the button exists these setters only store the value. The button reaches its item through
 * a weak reference, so it does not keep the item alive.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace ui {

namespace {

// The title a system item shows.
std::string systemTitle(BarButtonSystemItem item) {
  switch (item) {
    case BarButtonSystemItem::Done:
      return "Done";
    case BarButtonSystemItem::Cancel:
      return "Cancel";
    case BarButtonSystemItem::Edit:
      return "Edit";
    case BarButtonSystemItem::Save:
      return "Save";
    case BarButtonSystemItem::Add:
      return "+";
    default:
      // Spaces and None get an empty title.
      return {};
  }
}

constexpr double kItemHeight = 30;
constexpr double kTitlePadding = 8;

}  // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::initWithCustomView(std::shared_ptr<View> view) {
  auto item = std::make_shared<BarButtonItem>();
  item->customView_ = std::move(view);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::initWithBarButtonSystemItem_action(BarButtonSystemItem kind,
                                                                                 Action action) {
  auto item = std::make_shared<BarButtonItem>();
  item->systemItem_ = kind;
  item->title_ = systemTitle(kind);
  // The Done style later picks the bold font when the button is made.
  item->style_ = (kind == BarButtonSystemItem::Done || kind == BarButtonSystemItem::Save)
                     ? BarButtonItemStyle::Done
                     : BarButtonItemStyle::Bordered;
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::initWithTitle_style_action(const std::string& title,
                                                                         BarButtonItemStyle style, Action action) {
  auto item = std::make_shared<BarButtonItem>();
  item->title_ = title;
  item->style_ = style;
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::initWithImage_style_action(std::shared_ptr<Image> image,
                                                                         BarButtonItemStyle style, Action action) {
  auto item = std::make_shared<BarButtonItem>();
  item->image_ = std::move(image);
  item->style_ = style;
  item->action_ = std::move(action);
  return item;
}

void BarButtonItem::setTitle(const std::string& title) {
  title_ = title;
  refreshButton();
}

void BarButtonItem::setImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  refreshButton();
}

void BarButtonItem::setEnabled(bool enabled) {
  enabled_ = enabled;
  refreshButton();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view) {
  // The old custom view is removed from whatever bar showed it, unless the same view is set again.
  if (customView_ && customView_ != view) customView_->removeFromSuperview();
  customView_ = std::move(view);
}

void BarButtonItem::sendAction() {
  if (!enabled_ || !action_) return;
  // A copy is called, so an action that calls setAction on the item while it runs does not destroy
  // the function object that is executing.
  auto action = action_;  // the action may replace itself
  action(this);
}

std::shared_ptr<View> BarButtonItem::barView() {
  if (customView_) return customView_;
  if (isSpace()) return nullptr;
  if (!button_) {
    auto button = std::make_shared<Button>();
    button->titleLabel()->setFont(style_ == BarButtonItemStyle::Done ? Font::boldSystemFontOfSize(15)
                                                                     : Font::systemFontOfSize(15));
    button->setTitleColor_forState(Color::whiteColor(), ControlStateNormal);
    button->setTitleColor_forState(Color::colorWithWhite_alpha(1, 0.45), ControlStateDisabled);
    button->setTitleColor_forState(Color::colorWithWhite_alpha(1, 0.6), ControlStateHighlighted);
    button->addTarget_action_forControlEvents(
        this,
        [self = weak_from_this()](Control*, Event*) {
          if (auto item = self.lock()) item->sendAction();
        },
        ControlEventTouchUpInside);
    button_ = button;
    // refreshButton must run after button_ is set, since it returns at once while button_ is null.
    refreshButton();
  }
  return button_;
}

void BarButtonItem::refreshButton() {
  // Null until barView has made the button, so setter calls before that only store their values.
  auto* button = dynamic_cast<Button*>(button_.get());
  if (!button) return;
  button->setTitle_forState(title_, ControlStateNormal);
  button->setImage_forState(image_, ControlStateNormal);
  button->setEnabled(enabled_);
  double w = width_;
  // A width of 0 or less means fit to content: the image width, else the title width, plus 8 on
  // each side. For example, a title measuring 40 gives 56.
  if (w <= 0) {
    w = image_ ? image_->size().width + 2 * kTitlePadding
               : sizeWithFont(title_, button->titleLabel()->font()).width + 2 * kTitlePadding;
  }
  // The height is 30 unless the image is taller.
  const double h = image_ ? std::max(kItemHeight, image_->size().height) : kItemHeight;
  button->setFrame({0, 0, w, h});
}

}  // namespace ui
