/*
 * Builds the settings page as an eight-section table whose on/off rows come from one static
 * SwitchRow table. Each entry ties an index path to a button member, reached through a member
 * pointer, and to a getter and optional setter of the stored setting. Buttons, the step slider and
 * its label are made once in viewDidLoad and moved into a fresh cell each time the table asks, so
 * every reload redraws them from stored values. A tap is traced back to its row by scanning; the
 * folder password runs through two alert prompts, the app passcode through PINViewController, and
 * the background and sleep lists fade in over the page.
 */
#include "app/SettingViewController.h"

#include <chrono>

#include "app/AppConfig.h"
#include "app/BgListController.h"
#include "app/DataHelper.h"
#include "app/PINViewController.h"
#include "app/SettingCell.h"
#include "app/SettingPageHost.h"
#include "app/SleepSettingController.h"
#include "app/SubtitleStyleScreen.h"
#include "platform/base/Bundle.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

namespace {

const base::Logger logger("app/settings");

std::string localized(const std::string& key) { return base::Bundle::main().localizedString(key); }

constexpr const char* kCellId = "BtnCellID";
// Every path inside these counts is either a SwitchRow entry or one of the five rows below;
// section 0, for example, holds six switches and then the step row at index 6.
constexpr int kRowCounts[SettingViewController::kSections] = {7, 1, 2, 2, 3, 1, 1, 1};
// Indexed by section, in the same order as kRowCounts.
constexpr const char* kHeaderKeys[SettingViewController::kSections] = {
    "TxtPlayerSet", "TxtGestureSet", "TxtSubtitleSet", "TxtFirstSet",
    "TxtSystemSet", "TxtBg",         "TxtSleepSet",    "TxtRateUs"};

// Rows that do not hold an on/off button.
constexpr ui::IndexPath kStepRow{0, 6};
constexpr ui::IndexPath kSubtitleStyleRow{2, 1};
constexpr ui::IndexPath kBgRow{5, 0};
constexpr ui::IndexPath kSleepRow{6, 0};
constexpr ui::IndexPath kRateRow{7, 0};

// The seek step's value label colour.
ui::Color stepColor() { return ui::Color::colorWithRed_green_blue_alpha(0, 202 / 255.0, 252 / 255.0, 1); }

// Stretching keeps the leftmost 9 units of the track fixed; a missing image gives null.
std::shared_ptr<ui::Image> trackImage(const char* name) {
  auto image = ui::Image::imageNamed(name);
  return image ? image->stretchableImageWithLeftCapWidth_topCapHeight(9, 0) : nullptr;
}

// Set once by the program's wiring at start-up; main thread only.
SettingViewController::StyleScreenFactory& styleScreenFactory() {
  // Empty until setSubtitleStyleFactory runs; while empty, showSubtitleStyle does nothing.
  static SettingViewController::StyleScreenFactory factory;
  return factory;
}

}  // namespace

// One on/off row: where it is, its text, its button and the setting it
// shows. Rows without a setter do more than flip their setting.
struct SettingViewController::SwitchRow {
  ui::IndexPath at;
  const char* key;
  // A member pointer lets the one static table serve every instance; buttonOf applies it to this.
  std::shared_ptr<ui::Button> SettingViewController::*button;
  bool (*get)();
  void (*set)(bool);
};

namespace {
// The inverse of useDeblock, so the two rows of section 3 always show opposite states.
bool speedFirst() { return !DataHelper::useDeblock(); }
}  // namespace

// Linear search over thirteen entries; null for any path that is not an on/off row.
const SettingViewController::SwitchRow* SettingViewController::switchRowAt(ui::IndexPath at) {
  using S = SettingViewController;
  static const SwitchRow rows[] = {
      {{0, 0}, "TxtUseIpod", &S::switchDefaultPlayer_, DataHelper::useIpod, DataHelper::setUseIpod},
      {{0, 1}, "TxtUseRemember", &S::switchRemember_, DataHelper::useRemember, DataHelper::setUseRemember},
      {{0, 2}, "TxtUseConsecutive", &S::switchConsecutive_, DataHelper::useConsecutive, DataHelper::setUseConsecutive},
      {{0, 3}, "TxtLockScreen", &S::switchLock_, DataHelper::useScreenLock, DataHelper::setUseScreenLock},
      {{0, 4}, "TxtBackgroundPlay", &S::switchBgPlay_, DataHelper::useBgPlay, DataHelper::setUseBgPlay},
      {{0, 5}, "TxtEnableShare", &S::switchShare_, DataHelper::useShare, DataHelper::setUseShare},
      {{1, 0}, "TxtUseGesture", &S::switchGesture_, DataHelper::useGesture, DataHelper::setUseGesture},
      {{2, 0}, "TxtUseSubtitle", &S::switchSubtitle_, DataHelper::useSubtitle, DataHelper::setUseSubtitle},
      {{3, 0}, "TxtImageFirst", &S::switchImgFirst_, DataHelper::useDeblock, nullptr},
      {{3, 1}, "TxtSpeedFirst", &S::switchSpeedFirst_, speedFirst, nullptr},
      {{4, 0}, "TxtFolderPassword", &S::switchPassword_, DataHelper::usePassword, nullptr},
      {{4, 1}, "TxtAppPassword", &S::switchAppPwd_, DataHelper::useAppPassword, nullptr},
      {{4, 2}, "TxtUseBackup", &S::switchBackup_, DataHelper::useBackup, DataHelper::setUseBackup},
  };
  for (const SwitchRow& row : rows)
    if (row.at == at) return &row;
  return nullptr;
}

SettingViewController::SettingViewController() : ui::ViewController("SettingViewController") {
  outlet("settingTable", settingTable_);
}

SettingViewController::~SettingViewController() {
  // Invalidating stops the pending second password prompt from firing at all.
  if (passwordTimer_) passwordTimer_->invalidate();
  // An alert or the sheet may still be on screen: it must not call back.
  for (auto* alert : {&passwordAlert_, &confirmAlert_, &bgPlayAlert_})
    if (*alert) (*alert)->setDelegate(nullptr);
  if (resetSheet_) resetSheet_->setDelegate(nullptr);
  // Cleared so the lists cannot call back into the destroyed page.
  if (bgListSelector_) bgListSelector_->setParentDel(nullptr);
  if (sleepSetting_) sleepSetting_->setParentDel(nullptr);
  // Only a factory product that is a SubtitleStyleScreen was given this page as parent.
  if (auto* style = dynamic_cast<SubtitleStyleScreen*>(sc_.get())) style->setParentController(nullptr);
}

const char* SettingViewController::sectionHeaderKey(int section) {
  // Out-of-range sections give an empty key, which leaves the header label blank.
  return section >= 0 && section < kSections ? kHeaderKeys[section] : "";
}

std::shared_ptr<ui::Button>& SettingViewController::buttonOf(const SwitchRow& row) { return this->*row.button; }

// Finds a button by text key, e.g. "TxtUseGesture" gives switchGesture_; null for an unknown key
// or before viewDidLoad has made the buttons.
ui::Button* SettingViewController::switchFor(const std::string& rowKey) const {
  for (int s = 0; s < kSections; ++s)
    for (int r = 0; r < kRowCounts[s]; ++r)
      if (const SwitchRow* row = switchRowAt({s, r}); row && rowKey == row->key) return (this->*row->button).get();
  return nullptr;
}

void SettingViewController::viewDidLoad() {
  if (settingTable_) {
    settingTable_->setBackgroundColor(ui::Color::clearColor());
    settingTable_->setSeparatorColor(ui::Color::lightGrayColor().colorWithAlphaComponent(0.35));
    settingTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    // A pad gets an empty background view; a phone gets none.
    settingTable_->setBackgroundView(AppConfig::isPad() ? std::make_shared<ui::View>() : nullptr);
  }
  for (int s = 0; s < kSections; ++s) {
    for (int r = 0; r < kRowCounts[s]; ++r) {
      const SwitchRow* row = switchRowAt({s, r});
      if (!row) continue;
      auto& button = buttonOf(*row);
      // Each button is created once here and reused by every cell built for its row; its tap
      // handler reports the button as sender.
      button = std::make_shared<ui::Button>();
      button->addTarget_action_forControlEvents(
          this, [this](ui::Control* sender, ui::Event*) { SwitchChangeClick(sender); }, ui::ControlEventTouchUpInside);
    }
  }

  // The slider runs over 0 to 1; stepFromSliderValue and sliderValueFromStep convert to and from
  // seconds.
  proStepValue_ = std::make_shared<ui::Slider>();
  proStepValue_->setMinimumValue(0);
  proStepValue_->setMaximumValue(1);
  proStepValue_->setMinimumTrackImage_forState(trackImage("sliderlight.png"), ui::ControlStateNormal);
  proStepValue_->setMaximumTrackImage_forState(trackImage("slider.png"), ui::ControlStateNormal);
  proStepValue_->setThumbImage_forState(ui::Image::imageNamed("sliderblock.png"), ui::ControlStateNormal);
  proStepValue_->addTarget_action_forControlEvents(
      this, [this](ui::Control* sender, ui::Event*) { SliderChangeClick(sender); }, ui::ControlEventValueChanged);
  lbStepValue_ = std::make_shared<ui::Label>();
  lbStepValue_->setBackgroundColor(ui::Color::clearColor());
  lbStepValue_->setOpaque(false);
  lbStepValue_->setTextColor(stepColor());
  lbStepValue_->setFont(ui::Font::systemFontOfSize(15));

  // The two lists lie over the page, invisible until a row fades one in.
  bgListSelector_ = std::make_shared<BgListController>();
  sleepSetting_ = std::make_shared<SleepSettingController>();
  for (ui::ViewController* list : {static_cast<ui::ViewController*>(bgListSelector_.get()),
                                   static_cast<ui::ViewController*>(sleepSetting_.get())}) {
    const std::shared_ptr<ui::View> listView = list->view();
    // Each list covers the whole page and resizes with it.
    listView->setFrame(view()->bounds());
    listView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    listView->setAlpha(0);
    view()->addSubview(listView);
  }
  bgListSelector_->setParentDel(this);
  sleepSetting_->setParentDel(this);
  // The subtitle style screen is made on first use in showSubtitleStyle.
  sc_.reset();
}

double SettingViewController::pageWidth() { return view()->frame().width(); }

// ---------------------------------------------------------------- table

int SettingViewController::tableView_numberOfRowsInSection(ui::TableView*, int section) {
  // Unknown sections have no rows.
  return section >= 0 && section < kSections ? kRowCounts[section] : 0;
}

std::shared_ptr<ui::View> SettingViewController::tableView_viewForHeaderInSection(ui::TableView* tableView,
                                                                                  int section) {
  const double width = tableView->bounds().width();
  auto header = std::make_shared<ui::View>(ui::Rect(0, 0, width, 30));
  header->setBackgroundColor(ui::Color::clearColor());
  header->setOpaque(false);
  // The label sits 15 from the left and 10 from the top of the 30-high header.
  auto label = std::make_shared<ui::Label>(ui::Rect(15, 10, width - 10, 18));
  label->setBackgroundColor(ui::Color::clearColor());
  label->setOpaque(false);
  label->setTextColor(ui::Color::whiteColor());
  label->setFont(ui::Font::boldSystemFontOfSize(15));
  const std::string key = sectionHeaderKey(section);
  if (!key.empty()) label->setText(localized(key));
  header->addSubview(label);
  return header;
}

void SettingViewController::configureSwitchCell(ui::TableViewCell& cell, const SwitchRow& row) {
  ui::Button& button = *buttonOf(row);
  cell.contentView()->addSubview(buttonOf(row));
  cell.textLabel()->setText(localized(row.key));
  cell.setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // The stored value, read through get, sets the tag and image each time the cell is built, so a
  // reload always shows the stored state.
  SettingCell::setSwitchState(button, row.get());
  // Example: on a 320-wide phone page the button spans x 190 to 290; on a pad it starts 250 from
  // the right edge.
  const double x = pageWidth() - (AppConfig::isPad() ? 250 : 130);
  button.setFrame(ui::Rect(x, 0, 100, kRowHeight));
  cell.contentView()->bringSubviewToFront(&button);
  if (row.button == &SettingViewController::switchBgPlay_) logger.debug("tag: %d", button.tag());
  // The cast holds because every cell comes from tableView_cellForRowAtIndexPath as a SettingCell;
  // the row text then stops before the button.
  static_cast<SettingCell&>(cell).setTrailingControl(&button);
}

void SettingViewController::configureStepCell(ui::TableViewCell& cell) {
  cell.contentView()->addSubview(lbStepValue_);
  cell.contentView()->addSubview(proStepValue_);
  cell.textLabel()->setText(localized("TxtStepSet"));
  const int step = DataHelper::getStepValue();
  // Whole seconds with an S, e.g. 30 becomes "30S".
  lbStepValue_->setText(base::stringWithFormat("%dS", step));
  proStepValue_->setValue(sliderValueFromStep(step));
  const double w = pageWidth();
  // On a phone the value's box ends where the slider starts: the value sits
  // at its right, by the slider, leaving room for the row text. On a pad
  // the box reaches into the slider's, so the value starts at its left.
  lbStepValue_->setTextAlignment(AppConfig::isPad() ? ui::TextAlignment::Left : ui::TextAlignment::Right);
  if (AppConfig::isPad()) {
    lbStepValue_->setFrame(ui::Rect(w - 320, 8, 50, 25));
    proStepValue_->setFrame(ui::Rect(w - 280, 0, 150, 40));
  } else {
    // Example on a 320-wide phone: label from 90 to 140, slider from 140 to 290, end to end.
    lbStepValue_->setFrame(ui::Rect(w - 230, 12, 50, 25));
    proStepValue_->setFrame(ui::Rect(w - 180, 4, 150, 40));
  }
  cell.setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell.contentView()->bringSubviewToFront(lbStepValue_.get());
  cell.contentView()->bringSubviewToFront(proStepValue_.get());
  // The value label, not the slider, bounds the row text; on a phone its right-aligned text width
  // is used.
  static_cast<SettingCell&>(cell).setTrailingControl(lbStepValue_.get());
}

std::shared_ptr<ui::TableViewCell> SettingViewController::tableView_cellForRowAtIndexPath(ui::TableView*,
                                                                                          ui::IndexPath ip) {
  // A new cell every time: the buttons and the slider move into it.
  auto cell = std::make_shared<SettingCell>(kCellId);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
  cell->setBackgroundColor(ui::Color::clearColor());
  cell->setOpaque(false);
  cell->textLabel()->setTextColor(ui::Color::whiteColor());
  cell->textLabel()->setBackgroundColor(ui::Color::clearColor());
  cell->textLabel()->setFont(ui::Font::systemFontOfSize(15));
  // A long text takes a second line rather than running under the control.
  cell->textLabel()->setNumberOfLines(2);
  cell->textLabel()->setLineBreakMode(ui::LineBreakMode::WordWrap);
  // Switch rows are checked first; the other five paths are matched explicitly.
  if (const SwitchRow* row = switchRowAt(ip)) {
    configureSwitchCell(*cell, *row);
  } else if (ip == kStepRow) {
    configureStepCell(*cell);
  } else if (ip == kSubtitleStyleRow) {
    cell->textLabel()->setText(localized("TxtSubtitleSet"));
    // It opens a screen like the rows below it, so it shows their arrow.
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  } else if (ip == kBgRow || ip == kSleepRow || ip == kRateRow) {
    cell->textLabel()->setText(localized(ip == kBgRow ? "TxtSelectBg" : ip == kSleepRow ? "TxtSleepSet" : "TxtRateUs"));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  }
  return cell;
}

void SettingViewController::tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath ip) {
  // Clears the highlight of the tapped row before acting on it.
  if (auto selected = tableView->indexPathForSelectedRow()) tableView->deselectRowAtIndexPath_animated(*selected, true);
  // Only the four rows that lead elsewhere act on selection; switch and step rows react through
  // their own controls.
  if (ip == kSubtitleStyleRow)
    showSubtitleStyle();
  else if (ip == kBgRow)
    showBgList();
  else if (ip == kSleepRow)
    showSleepList();
  else if (ip == kRateRow)
    openStorePage();
}

void SettingViewController::reloadInterFace() {
  // Rebuilds every cell, which rereads all stored settings.
  if (settingTable_) settingTable_->reloadData();
}

void SettingViewController::adjustFrameSize(ui::Size size) {
  const ui::Rect f = view()->frame();
  view()->setFrame(ui::Rect(f.x(), f.y(), size.width, size.height));
}

// ---------------------------------------------------------------- switches

void SettingViewController::SwitchChangeClick(ui::Control* sender) {
  // Scans every row for the one whose button sent the tap; a sender matching none still gets the
  // reload below.
  for (int s = 0; s < kSections; ++s) {
    for (int r = 0; r < kRowCounts[s]; ++r) {
      const SwitchRow* row = switchRowAt({s, r});
      if (!row || buttonOf(*row).get() != sender) continue;
      ui::Button& button = *buttonOf(*row);
      if (row->set) {
        // The new value inverts the stored setting, not the button's tag.
        const bool on = !row->get();
        row->set(on);
        button.setTag(on ? 1 : 0);
        if (row->button == &SettingViewController::switchBgPlay_ && on) {
          // The warning has no delegate, so closing it needs no handling here.
          bgPlayAlert_ = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
              "Info", localized("TxtBgPlayWarning"), nullptr, localized("TxtYes"), {});
          bgPlayAlert_->show();
        }
      } else if (row->button == &SettingViewController::switchImgFirst_ ||
                 row->button == &SettingViewController::switchSpeedFirst_) {
        // Either row flips the pair, also the one that is already on.
        DataHelper::setUseDeblock(!DataHelper::useDeblock());
      } else if (row->button == &SettingViewController::switchPassword_) {
        toggleFolderPassword();
      } else if (row->button == &SettingViewController::switchAppPwd_) {
        toggleAppPassword();
      }
    }
  }
  // The reload rebuilds the cells from stored settings, so every button's image follows what the
  // handlers stored.
  reloadInterFace();
}

void SettingViewController::toggleFolderPassword() {
  if (!DataHelper::usePassword()) {
    // "pw" is stored on only once two equal entries were made, so an entry
    // left half-way never leaves the folders locked without a password.
    showPasswordBox_withTime(localized("TxtInputPassword1"), 1);
    return;
  }
  // Turning off clears the flag and the stored password at once.
  DataHelper::setUsePassword(false);
  prePassword_.clear();
  DataHelper::setNewPassword("");
  switchPassword_->setTag(0);
}

void SettingViewController::toggleAppPassword() {
  // Nothing changes here: the passcode screen changes the setting when it
  // completes, and the page shows the stored state again.
  const bool turningOff = DataHelper::useAppPassword();
  auto pin = PINViewController::appPasscodeScreen(turningOff ? PINViewController::AppPasscodeUse::TurnOff
                                                             : PINViewController::AppPasscodeUse::Create);
  std::weak_ptr<ui::ViewController> self = weak_from_this();
  // accept is copied from the screen's own block before it is replaced, so the wrapper still runs
  // that block's check and settings change first.
  pin->setVerifyBlock([self, turningOff, accept = pin->verifyBlock()](const std::string& digits) {
    if (!accept(digits)) return false;
    // Besides the screen turning the passcode off, the stored code is emptied.
    if (turningOff) DataHelper::setAppCode("");
    // A weak pointer, so a page gone before the code is accepted is not touched.
    if (auto page = std::static_pointer_cast<SettingViewController>(self.lock())) {
      SettingCell::setSwitchState(*page->switchAppPwd_, DataHelper::useAppPassword());
      page->reloadInterFace();
    }
    return true;
  });
  // Presented from the host when the page is hosted, otherwise from the page itself.
  ui::ViewController& presenter = parentDel_ ? parentDel_->hostController() : *this;
  pin->presentFromViewController_animated(presenter, true);
}

// ---------------------------------------------------------------- step slider

void SettingViewController::SliderChangeClick(ui::Control* sender) {
  if (sender != proStepValue_.get()) return;
  // Converted to whole seconds before both display and storage.
  const int seconds = stepFromSliderValue(proStepValue_->value());
  lbStepValue_->setText(base::stringWithFormat("%dS", seconds));
  DataHelper::setStepValue(seconds);
}

// ---------------------------------------------------------------- folder password

void SettingViewController::showPasswordBox_withTime(const std::string& prompt, int time) {
  curTime_ = time;
  // A first prompt forgets any earlier first entry.
  if (time == 1) prePassword_.clear();
  if (!passwordAlert_) {
    // Button index 0 is the cancel button "TxtNo" and index 1 is "TxtYes"; the click handler
    // treats index 0 as cancel.
    passwordAlert_ = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        prompt, "", this, localized("TxtNo"), {localized("TxtYes")});
    // The password is typed into a field that shows dots.
    passwordAlert_->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
  }
  passwordAlert_->setTitle(prompt);
  if (!textField_)
    textField_ = std::static_pointer_cast<ui::TextField>(passwordAlert_->textFieldAtIndex(0)->shared_from_this());
  textField_->setText("");
  passwordAlert_->show();
  textField_->becomeFirstResponder();
}

void SettingViewController::PasswordTimerCheck() {
  // Drops the fired timer before showing the second prompt (time 2).
  passwordTimer_.reset();
  showPasswordBox_withTime(localized("TxtInputPassword2"), 2);
}

void SettingViewController::showConfirmMessage(const std::string& text) {
  if (!confirmAlert_) {
    confirmAlert_ = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        "", "", this, localized("TxtYes"), {});
  }
  confirmAlert_->setMessage(text);
  confirmAlert_->show();
}

void SettingViewController::alertView_clickedButtonAtIndex(ui::AlertView* alert, int index) {
  if (passwordAlert_ && alert == passwordAlert_.get()) {
    const std::string typed = textField_ ? textField_->text() : std::string();
    // Cancel at either prompt turns the folder password off.
    if (index == 0) {
      prePassword_.clear();
      switchPassword_->setTag(0);
      DataHelper::setUsePassword(false);
    } else if (curTime_ == 1) {
      prePassword_ = typed;
      // An empty first entry asks for the first entry again.
      const bool again = typed.empty();
      // Without a main run loop nothing is scheduled, so no further prompt appears.
      if (base::RunLoop* loop = base::RunLoop::main()) {
        std::weak_ptr<ui::ViewController> self = weak_from_this();
        // The next prompt comes 500 ms after this click, from a timer holding only a weak pointer
        // to the page.
        passwordTimer_ = loop->scheduleTimer(std::chrono::milliseconds(500), false, [self, again](base::Timer&) {
          auto page = std::static_pointer_cast<SettingViewController>(self.lock());
          if (!page) return;
          if (again)
            page->showPasswordBox_withTime(localized("TxtInputPassword1"), 1);
          else
            page->PasswordTimerCheck();
        });
      }
    } else {
      // Second prompt: equal entries store the password and turn the setting on; unequal ones show
      // a message and leave it off.
      if (typed == prePassword_) {
        DataHelper::setNewPassword(prePassword_);
        switchPassword_->setTag(1);
        DataHelper::setUsePassword(true);
      } else {
        showConfirmMessage(localized("TxtPasswordNotMatch"));
        switchPassword_->setTag(0);
        DataHelper::setUsePassword(false);
      }
      prePassword_.clear();
    }
    reloadInterFace();
  }
  // Each prompt gets a new alert.
  passwordAlert_.reset();
  textField_.reset();
}

// ---------------------------------------------------------------- reset

void SettingViewController::resetConfig() {
  resetSheet_ = ui::ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
      "", this, std::nullopt, std::nullopt, {localized("BtnReset"), localized("MenuCancel")});
  resetSheet_->setActionSheetStyle(ui::ActionSheetStyle::Default);
  // Reset is index 0, marked destructive, and Cancel is index 1; only index 0 acts in
  // actionSheet_clickedButtonAtIndex.
  resetSheet_->setDestructiveButtonIndex(0);
  ui::Toolbar* bar = parentDel_ ? parentDel_->hostToolBar() : nullptr;
  if (bar)
    resetSheet_->showFromToolbar(bar);
  else
    resetSheet_->showInView(view().get());
}

void SettingViewController::actionSheet_clickedButtonAtIndex(ui::ActionSheet*, int index) {
  if (index != 0) return;
  // Writes the defaults directly; the reloaded table then shows them.
  DataHelper::setUseIpod(true);
  DataHelper::setUseSubtitle(true);
  DataHelper::setUseRetina(true);
  DataHelper::setUseDeblock(false);
  DataHelper::setUseSleep(false);
  DataHelper::setUseGesture(true);
  DataHelper::setUsePassword(false);
  DataHelper::setUseRemember(true);
  DataHelper::setUseConsecutive(false);
  DataHelper::setStepValue(30);
  DataHelper::setSleepValue(600);
  DataHelper::setUseScreenLock(false);
  DataHelper::setUseBackup(false);
  DataHelper::setUseBgPlay(false);
  DataHelper::setUseShare(false);
  reloadInterFace();
}

// ---------------------------------------------------------------- rows that lead elsewhere

void SettingViewController::subtitleSet() {
  ui::NavigationController* nav = parentDel_ ? parentDel_->hostController().navigationController() : nullptr;
  // Pops the top screen of the host's navigation stack, if the page has a host with one.
  if (nav) nav->popViewControllerAnimated(true);
}

void SettingViewController::setSubtitleStyleFactory(StyleScreenFactory factory) {
  styleScreenFactory() = std::move(factory);
}

void SettingViewController::showSubtitleStyle() {
  // The screen is made once and pushed again on later taps; with no factory set the row does
  // nothing.
  if (!sc_ && styleScreenFactory()) {
    sc_ = styleScreenFactory()();
    if (auto* style = dynamic_cast<SubtitleStyleScreen*>(sc_.get())) style->setParentController(this);
  }
  if (!sc_) return;
  ui::NavigationController* nav = parentDel_ ? parentDel_->hostController().navigationController() : nullptr;
  // Falls back to the page's own navigation controller when the host has none.
  if (!nav) nav = navigationController();
  if (nav) nav->pushViewController_animated(sc_, true);
}

std::string SettingViewController::storePageAddress() {
  const auto id = base::Bundle::main().objectForInfoDictionaryKey("CFBundleIdentifier");
  const std::string* text = id ? id->asString() : nullptr;
  // The bundle identifier behind the store scheme; empty when there is no identifier, which
  // openStorePage treats as no page.
  return text && !text->empty() ? "appstream://" + *text : std::string();
}

void SettingViewController::openStorePage() {
  const std::string address = storePageAddress();
  if (address.empty()) {
    logger.info("no store page is known to this build");
    return;
  }
  ui::Application::sharedApplication().openURL(address);
}

void SettingViewController::fadeList(ui::ViewController* list, double alpha, const char* animationName) {
  if (!list) return;
  // A named, animated alpha change lasting kFadeSeconds.
  ui::View::beginAnimations_context(animationName, nullptr);
  ui::View::setAnimationDuration(kFadeSeconds);
  list->view()->setAlpha(alpha);
  ui::View::commitAnimations();
}

void SettingViewController::showBgList() {
  // Brought in front of the other list, so whichever was shown last is on top.
  if (bgListSelector_) view()->bringSubviewToFront(bgListSelector_->view().get());
  fadeList(bgListSelector_.get(), 1, "showbglist");
  // On a pad the host shows its Back button while a list is up.
  if (AppConfig::isPad() && parentDel_) parentDel_->showBackBtn(true);
}

void SettingViewController::showSleepList() {
  if (sleepSetting_) view()->bringSubviewToFront(sleepSetting_->view().get());
  fadeList(sleepSetting_.get(), 1, "showsleeplist");
  if (AppConfig::isPad() && parentDel_) parentDel_->showBackBtn(true);
}

// Fades the list out; it stays in the view hierarchy at alpha 0.
void SettingViewController::selectBgFinished() { fadeList(bgListSelector_.get(), 0, "showbglist2"); }

void SettingViewController::setSleepFinished() { fadeList(sleepSetting_.get(), 0, "showsleeplist2"); }

bool SettingViewController::showsBgList() const {
  // Checks isViewLoaded first, so asking does not load the list's view; only full opacity counts
  // as shown.
  return bgListSelector_ && bgListSelector_->isViewLoaded() && bgListSelector_->view()->alpha() == 1.0;
}

bool SettingViewController::showsSleepList() const {
  return sleepSetting_ && sleepSetting_->isViewLoaded() && sleepSetting_->view()->alpha() == 1.0;
}
