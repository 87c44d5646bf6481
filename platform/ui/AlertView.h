#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertView_clickedButtonAtIndex(AlertView*, int) {}
  virtual void alertView_willDismissWithButtonIndex(AlertView*, int) {}
  virtual void alertView_didDismissWithButtonIndex(AlertView*, int) {}
  virtual void didPresentAlertView(AlertView*) {}
};

enum class AlertViewStyle { Default = 0, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

// A modal message box over the key window: a title, a message, text
// fields for the input styles and a row (two buttons) or a column of
// buttons. The cancel button has index 0 when there is one; the other
// buttons follow in order. A tapped button tells the delegate and closes
// the box. Views added to the alert are placed in its own coordinates
// (its top-left corner is the box's).
class AlertView : public View {
 public:
  static constexpr double kWidth = 270;

  AlertView();
  static std::shared_ptr<AlertView> initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      const std::string& title, const std::string& message, AlertViewDelegate* delegate,
      const std::optional<std::string>& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles);

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::string& message() const { return message_; }
  void setMessage(const std::string& message);
  AlertViewDelegate* delegate() const { return delegate_; }
  void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }

  int addButtonWithTitle(const std::string& title);
  int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  int cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(int index) { cancelIndex_ = index; }
  int firstOtherButtonIndex() const;
  // The button view of an index while shown (for tests and the driver).
  Button* buttonAtIndex(int index) const;

  AlertViewStyle alertViewStyle() const { return style_; }
  void setAlertViewStyle(AlertViewStyle style);
  // The input fields of the text styles; none for the default style.
  TextField* textFieldAtIndex(int index) const;

  // Shows the alert over the key window (one at a time: a second one waits
  // until the first closes).
  void show();
  void dismissWithClickedButtonIndex_animated(int index, bool animated);
  bool isVisible() const { return visible_; }
  // The alert now on screen, if any.
  static AlertView* visibleAlert();

  void layoutSubviews() override;
  void drawRect(const Rect& rect) override;

 private:
  void rebuildButtons();
  void buttonTapped(int index);
  void present();
  double contentHeight();

  std::string title_, message_;
  AlertViewDelegate* delegate_ = nullptr;
  std::vector<std::string> buttonTitles_;
  int cancelIndex_ = -1;
  AlertViewStyle style_ = AlertViewStyle::Default;
  std::shared_ptr<Label> titleLabel_, messageLabel_;
  std::vector<std::shared_ptr<TextField>> fields_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<View> overlay_;
  bool visible_ = false;
};

}  // namespace ui
