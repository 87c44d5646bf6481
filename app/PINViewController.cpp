/*
 * Drives a four-digit passcode screen from a hidden text field. Each change notification redraws
 * the dots, and at four digits enterDigits either holds a first entry (mode 0), compares against
 * it, or hands the digits to the verify block. An accepted code goes to dismiss. A rejected one
 * goes to wrong, which counts it, may store the count with a wall-clock time, and pauses before
 * emptying the field. Every pause goes through pauseThen, which keeps one timer and blocks touches
 * until it fires.
 */
#include "app/PINViewController.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/DataHelper.h"
#include "platform/audio/SystemSound.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"

namespace {

// UIKeyboardTypeNumberPad, kept for a platform keyboard.
constexpr int kKeyboardNumberPad = 4;

// True for an empty string too, so a deletion's empty replacement passes.
bool allDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string localized(const char* key) { return base::Bundle::main().localizedString(key); }

// The wrong codes' time is kept across runs, so it is wall-clock time.
double wallClockSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

PINViewController::PINViewController(const std::string& nibName, int mode)
    : ui::ViewController(nibName.empty() ? "PINViewController" : nibName), mode_(mode) {
  outlet("fieldOneLabel", fieldOneLabel_);
  outlet("fieldTwoLabel", fieldTwoLabel_);
  outlet("fieldThreeLabel", fieldThreeLabel_);
  outlet("fieldFourLabel", fieldFourLabel_);
  outlet("messageLabel", messageLabel_);
  outlet("errorLabel", errorLabel_);
  outlet("inputField", inputField_);
  // The observer receives every text field's change notifications and textDidChange picks out this
  // screen's field; the lambda captures this, so the destructor must remove it.
  base::NotificationCenter::defaultCenter().addObserver(this, ui::TextField::kTextDidChangeNotification,
                                                        [this](const base::Notification& n) { textDidChange(n); });
}

std::shared_ptr<PINViewController> PINViewController::initWithNibName_bundle_mode(const std::string& nibName,
                                                                                  int mode) {
  return std::make_shared<PINViewController>(nibName, mode);
}

// Undoes what the constructor and pauseThen set up, so no callback reaches a destroyed controller
// and the application does not stay deaf to touches.
PINViewController::~PINViewController() {
  base::NotificationCenter::defaultCenter().removeObserver(this);
  if (waitTimer_) waitTimer_->invalidate();
  if (ignoringTouches_) ui::Application::sharedApplication().endIgnoringInteractionEvents();
}

std::shared_ptr<PINViewController> PINViewController::appPasscodeScreen(AppPasscodeUse use) {
  // Create takes two matching entries (mode 0); Check and TurnOff take one (mode 1) and keep
  // failures across runs.
  auto pin = initWithNibName_bundle_mode("", use == AppPasscodeUse::Create ? 0 : 1);
  pin->setMessageText(localized("TxtInputPassword1"));
  pin->setKeepsFailures(use != AppPasscodeUse::Create);
  switch (use) {
    case AppPasscodeUse::Check:
      pin->setErrorText(localized("TxtWrongPassword"));
      pin->setTitle(localized("TxtInputPassword1"));
      pin->setVerifyBlock([](const std::string& digits) { return DataHelper::verifyAppCode(digits); });
      break;
    case AppPasscodeUse::TurnOff:
      pin->setErrorText(localized("TxtWrongPassword"));
      pin->setTitle(localized("TxtInputPassword1"));
      pin->setVerifyBlock([](const std::string& digits) {
        if (!DataHelper::verifyAppCode(digits)) return false;
        DataHelper::setUseAppPassword(false);
        return true;
      });
      break;
    case AppPasscodeUse::Create:
      pin->setErrorText(localized("TxtPasswordNotMatch"));
      pin->setTitle(localized("TxtPassword"));
      // Runs only after the two entries matched in enterDigits, so it stores without comparing.
      pin->setVerifyBlock([](const std::string& digits) {
        DataHelper::setAppCode(digits);
        DataHelper::setUseAppPassword(true);
        return true;
      });
      break;
  }
  return pin;
}

void PINViewController::setMessageText(const std::string& text) {
  messageText_ = text;
  if (messageLabel_) messageLabel_->setText(text);
}

void PINViewController::setErrorText(const std::string& text) {
  errorText_ = text;
  if (errorLabel_) errorLabel_->setText(text);
}

double PINViewController::wrongDelaySeconds(int wrongCount) {
  // Example: counts 0 to 2 give 0.3 s; 3 gives 1 s, 4 gives 2 s, 7 gives 16 s, and 8 would give 32
  // s, capped at 30. The inner min bounds the exponent for large counts.
  if (wrongCount < 3) return kResetDelaySeconds;
  // Guessing all 10 000 codes should take days, not minutes.
  return std::min(kMaxWrongDelaySeconds, std::ldexp(1.0, std::min(wrongCount - 3, 30)));
}

namespace {
std::shared_ptr<ui::NavigationController> inNavigation(std::shared_ptr<PINViewController> pin) {
  auto nav = ui::NavigationController::initWithRootViewController(std::move(pin));
  nav->navigationBar()->setBarStyle(ui::BarStyle::Black);  // the dark bars of the whole program
  return nav;
}
}  // namespace

void PINViewController::presentFromViewController_animated(ui::ViewController& presenter, bool animated) {
  // shared_from_this needs the controller to be owned by a shared_ptr, as
  // initWithNibName_bundle_mode makes it.
  presenter.presentViewController_animated_completion(
      inNavigation(std::static_pointer_cast<PINViewController>(shared_from_this())), animated, nullptr);
}

std::shared_ptr<ui::ViewController> PINViewController::startupPrompt(const std::string& title,
                                                                     const std::string& message,
                                                                     const std::string& errorText, VerifyBlock verify) {
  // Mode 1 sends each four-digit entry straight to verify; failures are not kept.
  auto pin = initWithNibName_bundle_mode("", 1);
  pin->setTitle(title);
  pin->setMessageText(message);
  pin->setErrorText(errorText);
  pin->setVerifyBlock(std::move(verify));
  return inNavigation(pin);
}

void PINViewController::viewDidLoad() {
  // Only connected outlets join labels_, in order one to four, so a missing label means fewer
  // dots.
  labels_.clear();
  for (auto* label : {&fieldOneLabel_, &fieldTwoLabel_, &fieldThreeLabel_, &fieldFourLabel_}) {
    if (*label) labels_.push_back(*label);
  }
  if (messageLabel_) messageLabel_->setText(messageText_);
  if (errorLabel_) {
    errorLabel_->setText(errorText_);
    errorLabel_->setHidden(true);
  }
  if (inputField_) {
    inputField_->setHidden(true);
    inputField_->setKeyboardType(kKeyboardNumberPad);
    inputField_->setDelegate(this);
    inputField_->setSecureTextEntry(true);
    inputField_->setAutocorrectionType(1);  // off
    inputField_->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    inputField_->becomeFirstResponder();
  }
  updatePasscodeDisplay();
  // Runs after the field is set up, because the resumed pause ends by emptying it.
  if (keepsFailures_) resumeKeptFailures();
}

void PINViewController::resumeKeptFailures() {
  const DataHelper::PasscodeFailures kept = DataHelper::getPasscodeFailures();
  wrongCount_ = std::max(0, kept.count);
  if (wrongCount_ == 0) return;
  const double pause = wrongDelaySeconds(wrongCount_);
  // A clock set back since the last wrong code waits the whole pause.
  const double since = std::max(0.0, wallClockSeconds() - kept.lastAt);
  // Example: five kept failures give a 4 s pause; if the last was 1 s ago, the screen waits 3 s
  // more, ignoring touches meanwhile.
  if (since < pause) pauseThen(pause - since, [this] { emptyField(); });
}

void PINViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  // The field can take the keys only once it is in a window.
  if (inputField_) inputField_->becomeFirstResponder();
}

void PINViewController::viewDidUnload() {
  // Dropping the held first entry means a reloaded view starts create mode over; the wrong count
  // is kept.
  fieldOneLabel_ = fieldTwoLabel_ = fieldThreeLabel_ = fieldFourLabel_ = nullptr;
  messageLabel_ = errorLabel_ = nullptr;
  inputField_ = nullptr;
  labels_.clear();
  text_.clear();
  holdsText_ = false;
}

bool PINViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
  const bool landscape =
      orientation == ui::InterfaceOrientation::LandscapeLeft || orientation == ui::InterfaceOrientation::LandscapeRight;
  // A pad turns only to landscape, a phone stays in portrait.
  if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) return landscape;
  return orientation == ui::InterfaceOrientation::Portrait;
}

void PINViewController::updatePasscodeDisplay() {
  // Counts in the field's own UTF-16 units; dot i shows once more than i characters are typed,
  // e.g. two digits fill labels 0 and 1.
  const size_t typed = inputField_ ? ui::TextField::utf16Length(inputField_->text()) : 0;
  for (size_t i = 0; i < labels_.size(); ++i) labels_[i]->setText(typed > i ? kDot : "");
}

bool PINViewController::textField_shouldChangeCharactersInRange_replacementString(ui::TextField* field,
                                                                                  ui::TextRange range,
                                                                                  const std::string& replacement) {
  // While the field waits to be emptied, or the screen closes, nothing is taken.
  if (isWaiting() || dismissing_) return false;
  // Only ASCII digits pass, so the byte size used below equals the UTF-16 length.
  if (!allDigits(replacement)) return false;
  const size_t length = ui::TextField::utf16Length(field->text());
  // Length after the edit: three digits, an empty range and one new digit give 4, accepted; a
  // fifth digit gives 5 and is refused. The min keeps the unsigned subtraction from wrapping.
  if (length - std::min(range.length, length) + replacement.size() > kDigits) return false;
  if (errorLabel_) errorLabel_->setHidden(true);
  return true;
}

bool PINViewController::textFieldShouldEndEditing(ui::TextField*) { return dismissing_; }

void PINViewController::textDidChange(const base::Notification& notification) {
  const auto* sender = notification.objectAs<ui::TextField*>();
  // Ignores other fields' notifications and those arriving after the outlets are cleared.
  if (!sender || !inputField_ || *sender != inputField_.get()) return;
  updatePasscodeDisplay();
  const std::string digits = inputField_->text();
  // Only a full entry is judged; the byte count equals the digit count since only ASCII digits get
  // in.
  if (digits.size() != kDigits) return;
  enterDigits(digits);
}

void PINViewController::enterDigits(const std::string& digits) {
  // Mode 0: the first entry is held and the field emptied after a short pause; the second must
  // equal it before the verify block runs.
  if (mode_ == 0) {
    if (!holdsText_) {
      text_ = digits;
      holdsText_ = true;
      resetInput();
      if (messageLabel_) messageLabel_->setText(localized("TxtInputPassword2"));
      return;
    }
    if (text_ != digits) {
      wrong();
      return;
    }
  } else if (mode_ != 1) {
    return;
  }
  // A missing verify block counts as a wrong code.
  const bool accepted = verifyBlock_ && verifyBlock_(digits);
  if (accepted) {
    dismiss();
  } else {
    wrong();
  }
}

void PINViewController::wrong() {
  ++wrongCount_;
  // Stored at once, before the pause, so closing the program during it does not lose the failure.
  if (keepsFailures_) DataHelper::setPasscodeFailures({wrongCount_, wallClockSeconds()});
  audio::SystemSound::play(audio::SystemSound::kVibrate);
  if (errorLabel_) errorLabel_->setHidden(false);
  // The next four digits are a first entry again, so ask for it as such.
  text_.clear();
  holdsText_ = false;
  if (mode_ == 0 && messageLabel_) messageLabel_->setText(messageText_);
  pauseThen(wrongDelaySeconds(wrongCount_), [this] { emptyField(); });
}

void PINViewController::resetInput() {
  pauseThen(kResetDelaySeconds, [this] { emptyField(); });
}

void PINViewController::emptyField() {
  if (!inputField_) return;
  inputField_->setText("");
  // The dots follow the field at once, not with the next digit.
  updatePasscodeDisplay();
}

void PINViewController::dismiss() {
  if (keepsFailures_ && wrongCount_ > 0) DataHelper::setPasscodeFailures({});
  wrongCount_ = 0;
  // From here new digits are refused and the field may give up the keyboard.
  dismissing_ = true;
  // The timer holds only a weak reference, so a controller released during the pause is not
  // dismissed.
  std::weak_ptr<ui::ViewController> self = weak_from_this();
  pauseThen(kResetDelaySeconds, [self] {
    // A presented controller (or one inside it) dismisses itself.
    if (auto me = self.lock()) me->dismissModalViewControllerAnimated(true);
  });
}

void PINViewController::pauseThen(double seconds, std::function<void()> then) {
  // Only one pause is pending at a time: a new one replaces the previous action.
  if (waitTimer_) waitTimer_->invalidate();
  auto& app = ui::Application::sharedApplication();
  // The flag keeps begin and end paired, so a pause replacing another does not begin ignoring
  // touches twice.
  if (!ignoringTouches_) {
    app.beginIgnoringInteractionEvents();
    ignoringTouches_ = true;
  }
  base::RunLoop* loop = base::RunLoop::main();
  if (!loop) {
    // No loop to wait on (a tool run without one): act at once.
    app.endIgnoringInteractionEvents();
    ignoringTouches_ = false;
    then();
    return;
  }
  // Converts the double seconds to the loop's duration type, dropping any finer fraction.
  const auto delay = std::chrono::duration_cast<base::RunLoop::Duration>(std::chrono::duration<double>(seconds));
  waitTimer_ = loop->scheduleTimer(delay, false, [this, then = std::move(then)](base::Timer&) {
    ui::Application::sharedApplication().endIgnoringInteractionEvents();
    ignoringTouches_ = false;
    then();
  });
}
