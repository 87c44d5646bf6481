/*
 * Shows a centred modal box with a title, a message, optional text fields and buttons, one alert
 * at a time through a process-wide queue. show appends the alert and presents it only if it is at
 * the front. present finds the key window, rebuilds the buttons, sizes the box with contentHeight
 * and puts it inside a dimming Overlay added to the window. Dismissing removes the alert from the
 * queue and presents the next waiting one. contentHeight and layoutSubviews walk the same vertical
 * stack, so the frame fits what layout places; the queue's shared pointers keep waiting and shown
 * alerts alive.
 */
#include "platform/ui/AlertView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/base/Logger.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

const base::Logger log("ui/alert");

// Layout metrics in points, shared by contentHeight and layoutSubviews.
constexpr double kPadding = 16;
constexpr double kButtonHeight = 44;
constexpr double kFieldHeight = 28;
constexpr double kFieldGap = 8;

// The app is dark throughout: a raised surface, white text, accent-blue
// buttons and hairline separators of the same palette as its lists.
const Color kSurface = Color::colorWithRed_green_blue_alpha(0x2c / 255.0, 0x2c / 255.0, 0x2e / 255.0, 1);
const Color kFieldFace = Color::colorWithRed_green_blue_alpha(0x1c / 255.0, 0x1c / 255.0, 0x1e / 255.0, 1);
const Color kMessageText = Color::colorWithRed_green_blue_alpha(0xeb / 255.0, 0xeb / 255.0, 0xf5 / 255.0, 0.85);
const Color kButtonBlue = Color::colorWithRed_green_blue_alpha(0x0a / 255.0, 0x84 / 255.0, 0xff / 255.0, 1);

// The alerts shown, in order; the first is on screen.
std::deque<std::shared_ptr<AlertView>>& queue() {
  // A function-local static, built on first use.
  static std::deque<std::shared_ptr<AlertView>> q;
  return q;
}

// Dims the window behind the box and keeps the box centred.
class Overlay : public View {
 public:
  // Centres every subview, floored to whole points: a 270-wide box in a 320-wide window gets x =
  // floor(25) = 25.
  void layoutSubviews() override {
    for (auto& sub : subviews()) {
      const Rect f = sub->frame();
      sub->setFrame({std::floor((bounds().width() - f.width()) / 2), std::floor((bounds().height() - f.height()) / 2),
                     f.width(), f.height()});
    }
  }
};

}  // namespace

// present replaces this 120-point height with the computed content height.
AlertView::AlertView() : View(Rect(0, 0, kWidth, 120)) {
  setBackgroundColor(kSurface);
  layer().setCornerRadius(12);
  layer().setShadowColor(Color::blackColor());
  layer().setShadowOpacity(0.3);
  layer().setShadowRadius(10);
  layer().setShadowOffset({0, 4});
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setBackgroundColor(Color::clearColor());
  titleLabel_->setFont(Font::boldSystemFontOfSize(17));
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setTextAlignment(TextAlignment::Center);
  // Zero lines with word wrap lets the title wrap onto as many lines as it needs.
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setLineBreakMode(LineBreakMode::WordWrap);
  addSubview(titleLabel_);
  messageLabel_ = std::make_shared<Label>();
  messageLabel_->setBackgroundColor(Color::clearColor());
  messageLabel_->setFont(Font::systemFontOfSize(13));
  messageLabel_->setTextColor(kMessageText);
  messageLabel_->setTextAlignment(TextAlignment::Center);
  messageLabel_->setNumberOfLines(0);
  messageLabel_->setLineBreakMode(LineBreakMode::WordWrap);
  addSubview(messageLabel_);
}

// The cancel button is added first so it gets index 0 and the others follow from 1; with no cancel
// title, cancelIndex_ stays -1 and the others start at 0.
std::shared_ptr<AlertView> AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
    const std::string& title, const std::string& message, AlertViewDelegate* delegate,
    const std::optional<std::string>& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles) {
  auto alert = std::make_shared<AlertView>();
  alert->setTitle(title);
  alert->setMessage(message);
  alert->delegate_ = delegate;
  if (cancelButtonTitle) alert->cancelIndex_ = alert->addButtonWithTitle(*cancelButtonTitle);
  for (const auto& t : otherButtonTitles) alert->addButtonWithTitle(t);
  return alert;
}

void AlertView::setTitle(const std::string& title) {
  title_ = title;
  titleLabel_->setText(title);
  setNeedsLayout();
  // Re-presenting resizes the visible box to the new text; didPresentAlertView does not fire again
  // since the alert is already visible.
  if (visible_) present();
}

void AlertView::setMessage(const std::string& message) {
  message_ = message;
  messageLabel_->setText(message);
  setNeedsLayout();
  if (visible_) present();
}

int AlertView::addButtonWithTitle(const std::string& title) {
  buttonTitles_.push_back(title);
  // While hidden, buttons are built later by present.
  if (visible_) rebuildButtons();
  return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
  // Any index out of range gives an empty string.
  return index >= 0 && index < numberOfButtons() ? buttonTitles_[index] : std::string();
}

// The lowest index that is not the cancel button: 1 when cancel is at 0 and others exist, -1 when
// there are no buttons or only the cancel one.
int AlertView::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelIndex_) return i;
  }
  return -1;
}

Button* AlertView::buttonAtIndex(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index].get() : nullptr;
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
  style_ = style;
  // Changing style throws away the old fields and whatever was typed in them.
  for (auto& f : fields_) f->removeFromSuperview();
  fields_.clear();
  // Default has no field, LoginAndPasswordInput two, and both single-field styles one.
  const int count = style == AlertViewStyle::Default ? 0 : (style == AlertViewStyle::LoginAndPasswordInput ? 2 : 1);
  for (int i = 0; i < count; ++i) {
    auto field = std::make_shared<TextField>();
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setFont(Font::systemFontOfSize(14));
    field->setBackgroundColor(kFieldFace);
    field->layer().setCornerRadius(5);  // the face stays inside the rounded border
    field->setTextColor(Color::whiteColor());
    field->setAutocapitalizationType(TextAutocapitalizationType::None);
    // In the login style only the second (password) field is secure; in SecureTextInput its single
    // field is.
    const bool secret = style == AlertViewStyle::SecureTextInput || (i == 1);
    field->setSecureTextEntry(secret);
    fields_.push_back(field);
    addSubview(field);
  }
  setNeedsLayout();
}

TextField* AlertView::textFieldAtIndex(int index) const {
  return index >= 0 && index < static_cast<int>(fields_.size()) ? fields_[index].get() : nullptr;
}

AlertView* AlertView::visibleAlert() {
  // Null when the queue is empty or its front alert has not been shown yet.
  return queue().empty() || !queue().front()->visible_ ? nullptr : queue().front().get();
}

void AlertView::show() {
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  auto& q = queue();
  // Showing an alert already queued or on screen does nothing.
  if (std::find(q.begin(), q.end(), self) != q.end()) return;
  q.push_back(self);
  // Otherwise it waits until the alerts ahead of it are dismissed.
  if (q.front() == self) present();
}

void AlertView::present() {
  Window* window = Window::keyWindow();
  // Without a key window the alert is taken out of the queue and never shows.
  if (!window) {
    log.warn("alert \"%s\" has no window to show in", title_.c_str());
    auto& q = queue();
    q.erase(std::remove(q.begin(), q.end(), shared_from_this()), q.end());
    return;
  }
  rebuildButtons();
  setFrame({0, 0, kWidth, contentHeight()});
  // Taken before visible_ is set, so didPresentAlertView fires once per show even when setTitle or
  // setMessage present again.
  const bool first = !visible_;
  if (!overlay_) {
    overlay_ = std::make_shared<Overlay>();
    overlay_->setBackgroundColor(Color::colorWithWhite_alpha(0, 0.4));
  }
  // The overlay is built once and reused; it is only attached when it is not already in a window.
  if (!overlay_->superview()) {
    ViewController::placeAsWindowContent(*overlay_, *window);
    overlay_->addSubview(shared_from_this());
    window->addSubview(overlay_);
  }
  visible_ = true;
  // Lays out now so the box is centred and its subviews placed before present returns.
  overlay_->setNeedsLayout();
  overlay_->layoutIfNeeded();
  layoutIfNeeded();
  if (first && delegate_) delegate_->didPresentAlertView(this);
}

// Must match layoutSubviews step for step. Example: a title 21 points high, no message or fields,
// two buttons: 20 + 25 + 16 + 44 = 105.
double AlertView::contentHeight() {
  const double textWidth = kWidth - 2 * kPadding;
  double y = kPadding + 4;
  if (!title_.empty())
    y += sizeWithFont_constrainedToSize_lineBreakMode(title_, titleLabel_->font(), {textWidth, 1e4},
                                                      LineBreakMode::WordWrap)
             .height +
         4;
  if (!message_.empty())
    y += sizeWithFont_constrainedToSize_lineBreakMode(message_, messageLabel_->font(), {textWidth, 1e4},
                                                      LineBreakMode::WordWrap)
             .height;
  y += fields_.size() * (kFieldHeight + kFieldGap);
  y += kPadding;
  const int n = numberOfButtons();
  // Two buttons share one row; any other count takes a row each, and zero buttons add nothing.
  y += n == 2 ? kButtonHeight : n * kButtonHeight;
  return std::ceil(y);
}

void AlertView::rebuildButtons() {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  for (int i = 0; i < numberOfButtons(); ++i) {
    auto button = std::make_shared<Button>();
    button->setTitle_forState(buttonTitles_[i], ControlStateNormal);
    // The cancel button is regular weight and the rest bold, except a lone button, which is always
    // bold.
    button->titleLabel()->setFont(i == cancelIndex_ && numberOfButtons() > 1 ? Font::systemFontOfSize(17)
                                                                             : Font::boldSystemFontOfSize(17));
    button->setTitleColor_forState(kButtonBlue, ControlStateNormal);
    button->setTitleColor_forState(kButtonBlue.colorWithAlphaComponent(0.5), ControlStateHighlighted);
    button->addTarget_action_forControlEvents(
        this, [this, i](Control*, Event*) { buttonTapped(i); }, ControlEventTouchUpInside);
    buttons_.push_back(button);
    addSubview(button);
  }
  setNeedsLayout();
}

void AlertView::layoutSubviews() {
  const double textWidth = kWidth - 2 * kPadding;
  double y = kPadding + 4;
  if (!title_.empty()) {
    const double h = sizeWithFont_constrainedToSize_lineBreakMode(title_, titleLabel_->font(), {textWidth, 1e4},
                                                                  LineBreakMode::WordWrap)
                         .height;
    titleLabel_->setFrame({kPadding, y, textWidth, h});
    y += h + 4;
  }
  titleLabel_->setHidden(title_.empty());
  if (!message_.empty()) {
    const double h = sizeWithFont_constrainedToSize_lineBreakMode(message_, messageLabel_->font(), {textWidth, 1e4},
                                                                  LineBreakMode::WordWrap)
                         .height;
    messageLabel_->setFrame({kPadding, y, textWidth, h});
    y += h;
  }
  messageLabel_->setHidden(message_.empty());
  for (auto& f : fields_) {
    y += kFieldGap;
    f->setFrame({kPadding, y, textWidth, kFieldHeight});
    y += kFieldHeight;
  }
  // Buttons are anchored to the bottom of the bounds, so a taller box leaves the extra space above
  // them.
  const double buttonsTop =
      bounds().height() - (numberOfButtons() == 2 ? kButtonHeight : numberOfButtons() * kButtonHeight);
  if (buttons_.size() == 2) {
    // Two buttons share a row, cancel on the left.
    const int left = cancelIndex_ == 1 ? 1 : 0;
    buttons_[left]->setFrame({0, buttonsTop, kWidth / 2, kButtonHeight});
    buttons_[1 - left]->setFrame({kWidth / 2, buttonsTop, kWidth / 2, kButtonHeight});
  } else {
    // A column; the cancel button goes last.
    double by = buttonsTop;
    for (size_t i = 0; i < buttons_.size(); ++i) {
      // The cancel button is skipped here and placed after the loop so it ends the column.
      if (static_cast<int>(i) == cancelIndex_) continue;
      buttons_[i]->setFrame({0, by, kWidth, kButtonHeight});
      by += kButtonHeight;
    }
    // Guards against a cancel index set out of range through setCancelButtonIndex.
    if (cancelIndex_ >= 0 && cancelIndex_ < static_cast<int>(buttons_.size())) {
      buttons_[cancelIndex_]->setFrame({0, by, kWidth, kButtonHeight});
    }
  }
}

void AlertView::drawRect(const Rect&) {
  // Hairlines between the text and the buttons and between the buttons.
  cairo_t* cr = GraphicsContext::current()->cairo();
  cairo_set_source_rgba(cr, 0x38 / 255.0, 0x38 / 255.0, 0x3a / 255.0, 1);
  for (auto& b : buttons_) {
    const Rect f = b->frame();
    // Each button gets a hairline along its top edge; a button not at x = 0 (the right one of a
    // row) also gets one down its left edge.
    cairo_rectangle(cr, f.x(), f.y(), f.width(), 0.5);
    if (f.x() > 0) cairo_rectangle(cr, f.x(), f.y(), 0.5, f.height());
  }
  cairo_fill(cr);
}

void AlertView::buttonTapped(int index) {
  // Holds a strong reference so the alert survives the delegate callback and the queue erase
  // inside dismiss.
  auto keep = shared_from_this();
  if (delegate_) delegate_->alertView_clickedButtonAtIndex(this, index);
  dismissWithClickedButtonIndex_animated(index, true);
}

// The animated flag is not used; the box goes at once.
void AlertView::dismissWithClickedButtonIndex_animated(int index, bool) {
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  auto& q = queue();
  auto it = std::find(q.begin(), q.end(), self);
  if (it == q.end()) return;
  // A queued alert that never showed leaves with no delegate calls.
  if (!visible_) {
    q.erase(it);  // still waiting: it simply never shows
    return;
  }
  if (delegate_) delegate_->alertView_willDismissWithButtonIndex(this, index);
  // Ends editing in the text fields before the box leaves the window.
  endEditing(true);
  visible_ = false;
  removeFromSuperview();
  if (overlay_) overlay_->removeFromSuperview();
  // Searched again because willDismiss may have changed the queue, for example by showing another
  // alert, which can invalidate it.
  q.erase(std::find(q.begin(), q.end(), self));
  if (delegate_) delegate_->alertView_didDismissWithButtonIndex(this, index);
  // Starts the next waiting alert, unless the didDismiss callback already made the front one
  // visible.
  if (!q.empty() && !q.front()->visible_) q.front()->present();
}

}  // namespace ui
