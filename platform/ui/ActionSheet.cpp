/*
 * Shows a list of titled buttons on a dimmed overlay pinned to the bottom of a window, one sheet
 * at a time. Titles and the cancel and destructive indexes are kept as plain data.
 * rebuildButtons() turns them into Button views, and a change made while the sheet is visible
 * rebuilds at once. show() attaches the sheet and the overlay to a window. A tap goes to
 * buttonTapped(), which tells the delegate and then dismisses. Dismissal calls the delegate's
 * will- and did-dismiss hooks around the removal.
 */
#include "platform/ui/ActionSheet.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Logger.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

const base::Logger log("ui/sheet");

constexpr double kMargin = 10;
constexpr double kButtonHeight = 44;
constexpr double kButtonGap = 8;
constexpr double kCancelGap = 14;
constexpr double kTitleHeight = 32;

// Splits a 0xRRGGBB value into its three bytes, each scaled to 0..1.
Color rgb(unsigned hex, double alpha = 1) {
  return Color::colorWithRed_green_blue_alpha(((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0,
                                              (hex & 0xff) / 255.0, alpha);
}

// The one sheet now visible, or null; show() dismisses any other sheet before taking its place.
ActionSheet*& shown() {
  static ActionSheet* sheet = nullptr;
  return sheet;
}

// Dims the window and keeps the sheet on its bottom edge.
class SheetOverlay : public View {
 public:
  // Each subview keeps its height and is stretched to the overlay's width along its bottom edge.
  void layoutSubviews() override {
    for (auto& sub : subviews()) {
      const Rect f = sub->frame();
      sub->setFrame({0, bounds().height() - f.height(), bounds().width(), f.height()});
    }
  }
};

}  // namespace

ActionSheet::ActionSheet() : View(Rect(0, 0, 320, 200)) {
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setBackgroundColor(Color::clearColor());
  titleLabel_->setFont(Font::systemFontOfSize(13));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  addSubview(titleLabel_);
  setActionSheetStyle(ActionSheetStyle::Automatic);
}

std::shared_ptr<ActionSheet>
ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
    const std::string& title, ActionSheetDelegate* delegate, const std::optional<std::string>& cancelButtonTitle,
    const std::optional<std::string>& destructiveButtonTitle, const std::vector<std::string>& otherButtonTitles) {
  auto sheet = std::make_shared<ActionSheet>();
  sheet->setTitle(title);
  sheet->delegate_ = delegate;
  // Destructive comes first, then the others, then cancel. E.g. all three with two others gives
  // destructive 0, others 1 and 2, and cancel 3.
  if (destructiveButtonTitle) sheet->destructiveIndex_ = sheet->addButtonWithTitle(*destructiveButtonTitle);
  for (const auto& t : otherButtonTitles) sheet->addButtonWithTitle(t);
  if (cancelButtonTitle) sheet->cancelIndex_ = sheet->addButtonWithTitle(*cancelButtonTitle);
  return sheet;
}

void ActionSheet::setTitle(const std::string& title) {
  title_ = title;
  titleLabel_->setText(title);
  setNeedsLayout();
}

void ActionSheet::setActionSheetStyle(ActionSheetStyle style) {
  style_ = style;
  // Every style is dark like the rest of the app; the black styles keep
  // their filled destructive button.
  setBackgroundColor(dark() ? Color::colorWithRed_green_blue_alpha(0.08, 0.09, 0.11, 0.94) : rgb(0x1c1c1e, 0.96));
  titleLabel_->setTextColor(dark() ? Color::colorWithWhite_alpha(0.8, 1) : rgb(0xebebf5, 0.6));
  // While the sheet is hidden, its colours reach the buttons on the next show(), which rebuilds
  // them.
  if (visible_) rebuildButtons();
}

int ActionSheet::addButtonWithTitle(const std::string& title) {
  buttonTitles_.push_back(title);
  if (visible_) rebuildButtons();
  // The new button's index is the count minus one.
  return numberOfButtons() - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
  return index >= 0 && index < numberOfButtons() ? buttonTitles_[index] : std::string();
}

void ActionSheet::setCancelButtonIndex(int index) {
  cancelIndex_ = index;
  if (visible_) rebuildButtons();
}

void ActionSheet::setDestructiveButtonIndex(int index) {
  destructiveIndex_ = index;
  if (visible_) rebuildButtons();
}

Button* ActionSheet::buttonAtIndex(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index].get() : nullptr;
}

ActionSheet* ActionSheet::visibleSheet() { return shown(); }

void ActionSheet::showInView(View* view) { show(view); }

void ActionSheet::showFromToolbar(Toolbar* toolbar) { show(toolbar); }

void ActionSheet::show(View* anchor) {
  Window* window = anchor ? anchor->window() : nullptr;
  // When the anchor gives no window, the key window is used.
  if (!window) window = Window::keyWindow();
  if (!window) {
    log.warn("action sheet \"%s\" has no window to show in", title_.c_str());
    return;
  }
  // The sheet shown before is dismissed with index -1, without animation.
  if (shown() && shown() != this) shown()->dismissWithClickedButtonIndex_animated(-1, false);
  rebuildButtons();
  if (!overlay_) {
    // The overlay is made once and kept for later shows.
    overlay_ = std::make_shared<SheetOverlay>();
    overlay_->setBackgroundColor(Color::colorWithWhite_alpha(0, 0.35));
  }
  ViewController::placeAsWindowContent(*overlay_, *window);
  const double width = overlay_->bounds().width();
  // Calls View::setBounds directly, so the override's overlay re-layout is skipped here; the
  // overlay is laid out a few lines down.
  View::setBounds({0, 0, width, naturalHeight()});
  // Attaching is skipped when the sheet is already attached.
  if (!superview()) overlay_->addSubview(shared_from_this());
  if (!overlay_->superview()) window->addSubview(overlay_);
  visible_ = true;
  shown() = this;
  overlay_->setNeedsLayout();
  overlay_->layoutIfNeeded();
  layoutIfNeeded();
}

void ActionSheet::setBounds(const Rect& bounds) {
  View::setBounds(bounds);
  // Only while the sheet is in the overlay: a new height re-pins it to the bottom edge.
  if (overlay_ && superview() == overlay_.get()) {
    overlay_->setNeedsLayout();
    overlay_->layoutIfNeeded();
  }
}

double ActionSheet::naturalHeight() const {
  double h = kMargin;
  if (!title_.empty()) h += kTitleHeight;
  for (int i = 0; i < numberOfButtons(); ++i)
    h += kButtonHeight + kButtonGap + (i == cancelIndex_ ? kCancelGap - kButtonGap : 0);
  return std::max(h + kMargin, 60.0);
}

void ActionSheet::rebuildButtons() {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  for (int i = 0; i < numberOfButtons(); ++i) {
    auto button = std::make_shared<Button>();
    button->setTitle_forState(buttonTitles_[i], ControlStateNormal);
    const bool destructive = i == destructiveIndex_, cancel = i == cancelIndex_;
    button->titleLabel()->setFont(cancel ? Font::boldSystemFontOfSize(18) : Font::systemFontOfSize(18));
    Color text = dark() ? Color::whiteColor() : rgb(0x0a84ff);
    Color face = dark() ? Color::colorWithWhite_alpha(0.26, 1) : rgb(0x2c2c2e);
    if (destructive) {
      text = dark() ? Color::whiteColor() : rgb(0xff453a);
      if (dark()) face = Color::colorWithRed_green_blue_alpha(0.78, 0.14, 0.12, 1);
    }
    button->setTitleColor_forState(text, ControlStateNormal);
    button->setTitleColor_forState(text.colorWithAlphaComponent(0.5), ControlStateHighlighted);
    button->setBackgroundColor(face);
    button->layer().setCornerRadius(10);
    button->addTarget_action_forControlEvents(
        this, [this, i](Control*, Event*) { buttonTapped(i); }, ControlEventTouchUpInside);
    buttons_.push_back(button);
    addSubview(button);
  }
  setNeedsLayout();
}

void ActionSheet::layoutSubviews() {
  const Rect b = bounds();
  double y = kMargin;
  titleLabel_->setHidden(title_.empty());
  if (!title_.empty()) {
    titleLabel_->setFrame({kMargin, y, b.width() - 2 * kMargin, kTitleHeight - 6});
    y += kTitleHeight;
  }
  // Buttons stack in index order; the cancel button comes last, set apart.
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (static_cast<int>(i) == cancelIndex_) continue;
    buttons_[i]->setFrame({kMargin, y, b.width() - 2 * kMargin, kButtonHeight});
    y += kButtonHeight + kButtonGap;
  }
  if (cancelIndex_ >= 0 && cancelIndex_ < static_cast<int>(buttons_.size())) {
    // This turns the ordinary gap already added after the last button into the cancel gap, 14
    // instead of 8.
    y += kCancelGap - kButtonGap;
    buttons_[cancelIndex_]->setFrame({kMargin, y, b.width() - 2 * kMargin, kButtonHeight});
  }
}

void ActionSheet::buttonTapped(int index) {
  // The reference keeps the sheet alive through the delegate call, even if that call drops the
  // last other owner. shared_from_this needs the sheet to be owned by a shared_ptr.
  auto keep = shared_from_this();
  if (delegate_) delegate_->actionSheet_clickedButtonAtIndex(this, index);
  dismissWithClickedButtonIndex_animated(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex_animated(int index, bool) {
  // A second dismissal does nothing, and neither does dismissing a sheet that was never shown.
  if (!visible_) return;
  auto keep = shared_from_this();
  if (delegate_) delegate_->actionSheet_willDismissWithButtonIndex(this, index);
  // The will-dismiss hook runs while the sheet is still visible, and did-dismiss runs after it is
  // removed.
  visible_ = false;
  if (shown() == this) shown() = nullptr;
  removeFromSuperview();
  if (overlay_) overlay_->removeFromSuperview();
  if (delegate_) delegate_->actionSheet_didDismissWithButtonIndex(this, index);
}

}  // namespace ui
