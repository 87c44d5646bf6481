#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ui {

class ActionSheet;
class Toolbar;

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheet_clickedButtonAtIndex(ActionSheet*, int) {}
  virtual void actionSheet_willDismissWithButtonIndex(ActionSheet*, int) {}
  virtual void actionSheet_didDismissWithButtonIndex(ActionSheet*, int) {}
};

enum class ActionSheetStyle { Automatic = -1, Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };

// A panel of choices that rises from the bottom of the screen over a
// dimmed window. Buttons are numbered in the order they were added: with
// the combined initialiser, the destructive button first, then the others,
// then the cancel button. The destructive button is red, the cancel button
// stands apart at the bottom. Views added to the sheet sit in its own
// coordinates; a sheet given taller bounds grows upwards.
class ActionSheet : public View {
 public:
  ActionSheet();
  static std::shared_ptr<ActionSheet> initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
      const std::string& title, ActionSheetDelegate* delegate, const std::optional<std::string>& cancelButtonTitle,
      const std::optional<std::string>& destructiveButtonTitle, const std::vector<std::string>& otherButtonTitles);

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  ActionSheetDelegate* delegate() const { return delegate_; }
  void setDelegate(ActionSheetDelegate* delegate) { delegate_ = delegate; }
  ActionSheetStyle actionSheetStyle() const { return style_; }
  void setActionSheetStyle(ActionSheetStyle style);

  int addButtonWithTitle(const std::string& title);
  int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  int cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(int index);
  int destructiveButtonIndex() const { return destructiveIndex_; }
  void setDestructiveButtonIndex(int index);
  Button* buttonAtIndex(int index) const;

  void showInView(View* view);
  void showFromToolbar(Toolbar* toolbar);
  void dismissWithClickedButtonIndex_animated(int index, bool animated);
  bool isVisible() const { return visible_; }
  static ActionSheet* visibleSheet();

  void setBounds(const Rect& bounds);
  void layoutSubviews() override;

 private:
  void show(View* anchor);
  void rebuildButtons();
  void buttonTapped(int index);
  double naturalHeight() const;
  bool dark() const { return style_ == ActionSheetStyle::BlackTranslucent || style_ == ActionSheetStyle::BlackOpaque; }

  std::string title_;
  ActionSheetDelegate* delegate_ = nullptr;
  ActionSheetStyle style_ = ActionSheetStyle::Automatic;
  std::vector<std::string> buttonTitles_;
  int cancelIndex_ = -1;
  int destructiveIndex_ = -1;
  std::shared_ptr<Label> titleLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<View> overlay_;
  bool visible_ = false;
};

}  // namespace ui
