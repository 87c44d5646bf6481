#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace base {
struct Notification;
}

// The four-digit passcode screen. It does not know the passcode: the
// caller's verify block receives the four digits and answers whether they
// are accepted. Mode 0 asks for a new code twice, mode 1 checks a code once;
// any other mode shows dots and never calls the block. There is no cancel:
// the screen closes (0.3 s after an accepted code) only on acceptance.
//
// Digits arrive through a hidden field that takes only decimal digits, at
// most four. After a wrong code the field empties (and the dots with it)
// after a pause that grows with each further wrong code in a row, during
// which no digit is taken; in create mode the first prompt shows again.
//
// The view comes from the layout "PINViewController". Main thread only.
class PINViewController : public ui::ViewController, public ui::TextFieldDelegate {
 public:
  using VerifyBlock = std::function<bool(const std::string& digits)>;
  static constexpr const char* kDot = "\u25CF";
  // The pause before the field empties again, for the first two wrong codes
  // in a row and after a first entry; from the third wrong code on it
  // doubles from one second up to kMaxWrongDelaySeconds.
  static constexpr double kResetDelaySeconds = 0.3;
  static constexpr double kMaxWrongDelaySeconds = 30;

  // An empty layout name loads the layout named after the class.
  PINViewController(const std::string& nibName, int mode);
  static std::shared_ptr<PINViewController> initWithNibName_bundle_mode(const std::string& nibName, int mode);
  ~PINViewController() override;

  // The application passcode screens, wired to the hashed store of the
  // settings: checking it (at start-up, mode 1), turning it off (mode 1:
  // an accepted code turns it off) and setting it (mode 0: the code is
  // stored as its hash and the passcode turned on). Texts are localized.
  enum class AppPasscodeUse { Check, TurnOff, Create };
  static std::shared_ptr<PINViewController> appPasscodeScreen(AppPasscodeUse use);

  const std::string& messageText() const { return messageText_; }
  void setMessageText(const std::string& text);
  const std::string& errorText() const { return errorText_; }
  void setErrorText(const std::string& text);
  int mode() const { return mode_; }
  void setMode(int mode) { mode_ = mode; }
  // The first entry in create mode; empty while none is held.
  const std::string& text() const { return text_; }
  bool holdsFirstEntry() const { return holdsText_; }
  const VerifyBlock& verifyBlock() const { return verifyBlock_; }
  void setVerifyBlock(VerifyBlock block) { verifyBlock_ = std::move(block); }
  // Wrong codes since the last accepted one.
  int wrongCount() const { return wrongCount_; }
  // Whether the count of wrong codes and the time of the last one are kept
  // in the settings (the application passcode's screens): a new screen then
  // goes on counting and first waits out what is left of the pause, so a
  // restart gives no quick guesses.
  bool keepsFailures() const { return keepsFailures_; }
  void setKeepsFailures(bool keeps) { keepsFailures_ = keeps; }
  // The pause before the field empties after the n-th wrong code in a row.
  static double wrongDelaySeconds(int wrongCount);

  // Shows the screen in a navigation controller of its own, presented by
  // `presenter`.
  void presentFromViewController_animated(ui::ViewController& presenter, bool animated);
  // The start-up passcode prompt: a verify-mode screen titled `title` in a
  // navigation controller of its own, so it has the title bar the other
  // passcode prompts have. The caller presents it.
  static std::shared_ptr<ui::ViewController> startupPrompt(const std::string& title, const std::string& message,
                                                           const std::string& errorText, VerifyBlock verify);

  void updatePasscodeDisplay();
  void resetInput();
  void wrong();
  void dismiss();
  void textDidChange(const base::Notification& notification);

  const std::shared_ptr<ui::Label>& fieldOneLabel() const { return fieldOneLabel_; }
  const std::shared_ptr<ui::Label>& fieldTwoLabel() const { return fieldTwoLabel_; }
  const std::shared_ptr<ui::Label>& fieldThreeLabel() const { return fieldThreeLabel_; }
  const std::shared_ptr<ui::Label>& fieldFourLabel() const { return fieldFourLabel_; }
  const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
  const std::shared_ptr<ui::Label>& errorLabel() const { return errorLabel_; }
  const std::shared_ptr<ui::TextField>& inputField() const { return inputField_; }
  const std::vector<std::shared_ptr<ui::Label>>& labels() const { return labels_; }
  // Whether the screen has started to close.
  bool isDismissing() const { return dismissing_; }
  // Whether the field is being emptied after an entry (no digit is taken).
  bool isWaiting() const { return waitTimer_ && waitTimer_->isValid(); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;
  bool shouldAutorotate() override { return false; }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

  bool textField_shouldChangeCharactersInRange_replacementString(ui::TextField* field, ui::TextRange range,
                                                                 const std::string& replacement) override;
  bool textFieldShouldEndEditing(ui::TextField* field) override;

 private:
  static constexpr size_t kDigits = 4;

  // Ignores touches for `seconds`, then runs `then` on the main loop and
  // takes touches again.
  void pauseThen(double seconds, std::function<void()> then);
  void enterDigits(const std::string& digits);
  // Takes the kept count and waits out the rest of its pause.
  void resumeKeptFailures();
  void emptyField();

  bool dismissing_ = false;  // set from the moment the screen starts to close
  std::shared_ptr<ui::Label> fieldOneLabel_, fieldTwoLabel_, fieldThreeLabel_, fieldFourLabel_;
  std::shared_ptr<ui::Label> messageLabel_;
  std::shared_ptr<ui::Label> errorLabel_;
  std::shared_ptr<ui::TextField> inputField_;
  std::string messageText_;
  std::string errorText_;
  std::vector<std::shared_ptr<ui::Label>> labels_;
  int mode_ = 0;
  std::string text_;
  bool holdsText_ = false;
  VerifyBlock verifyBlock_;
  int wrongCount_ = 0;
  bool keepsFailures_ = false;
  std::shared_ptr<base::Timer> waitTimer_;
  bool ignoringTouches_ = false;
};
