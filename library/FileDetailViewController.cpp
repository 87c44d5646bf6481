/*
 * Shows the details of one media item, a file or a folder, and lets the user rename it, pick its
 * text encoding and set or remove its password. parseData loads the view so its outlets exist,
 * then fills either the folder rows or the file rows from curMedia_. Renames, encoding picks and
 * lock changes write back to curMedia_, then redraw or tell parentDel_. Alerts and the encoding
 * sheet are made on first use and reused with this controller as delegate; a password is chosen in
 * two entries, carried between answers by curTime_ and prePassword_.
 */
#include "media/MediaFactory.h"
#include "library/FileDetailViewController.h"

#include <algorithm>
#include <ctime>

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "app/AppSkin.h"
#include "app/BackBarButton.h"
#include "app/DataHelper.h"
#include "media/MediaItem.h"
#include "library/ModalScreenParent.h"
#include "library/VideoListViewController_IP.h"
#include "platform/base/Bundle.h"
#include "platform/base/Device.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/Path.h"
#include "platform/base/StringUtil.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "app/SharedFields.h"

namespace {

const base::Logger logger("library/details");

constexpr const char* kEncodingSheetTitle = "Select Encoding";
// Seconds between the answer to the first password entry and the box for the second one; converted
// to the run loop's duration when the timer is scheduled.
constexpr double kPasswordStepPause = 0.5;

std::string localized(const char* key) { return base::Bundle::main().localizedString(key); }

bool isLandscape(ui::InterfaceOrientation o) {
  return o == ui::InterfaceOrientation::LandscapeLeft || o == ui::InterfaceOrientation::LandscapeRight;
}

// "%d %@" with the singular word for 0 and 1, the plural above.
std::string countText(int count, const char* singular, const char* plural) {
  return base::stringWithFormat("%d %s", count, localized(count > 1 ? plural : singular).c_str());
}

}  // namespace

// Binds each outlet name to its member and each action name to its handler; the methods below
// check every outlet before use, so a missing one leaves its row untouched.
FileDetailViewController::FileDetailViewController() : ui::ViewController("FileDetailViewController") {
  registerAppSkinClasses();
  outlet("navItem", navItem_);
  outlet("customNavBar", customNavBar_);
  outlet("viewBg", viewBg_);
  outlet("fileView", fileView_);
  outlet("folderView", folderView_);
  outlet("fileImage", fileImage_);
  outlet("fileName", fileName_);
  outlet("fileInfo", fileInfo_);
  outlet("fileDate2", fileDate2_);
  outlet("fileDate", fileDate_);
  outlet("fileDuration2", fileDuration2_);
  outlet("fileDuration", fileDuration_);
  outlet("playProgress", playProgress_);
  outlet("videoInfo", videoInfo_);
  outlet("videoInfo2", videoInfo2_);
  outlet("audioInfo", audioInfo_);
  outlet("audioInfo2", audioInfo2_);
  outlet("subtitleView", subtitleView_);
  outlet("setSubtitle", setSubtitle_);
  outlet("subtitle", subtitle_);
  outlet("encodingCaption", encodingCaption_);
  outlet("btnEncoding", btnEncoding_);
  outlet("btnFileRename", btnFileRename_);
  outlet("folderImage", folderImage_);
  outlet("folderName", folderName_);
  outlet("folderInfo", folderInfo_);
  outlet("btnFolderRename", btnFolderRename_);
  outlet("folderCreated2", folderCreated2_);
  outlet("folderCreated", folderCreated_);
  outlet("folderPath2", folderPath2_);
  outlet("folderPath", folderPath_);
  outlet("usePassword", usePassword_);
  outlet("password", password_);
  outlet("inputView", inputView_);
  outlet("inputTitle", inputTitle_);
  outlet("inputBox", inputBox_);
  outlet("btnDone", btnDone_);
  action("btnRenameClick:", [this](ui::Control* s, ui::Event*) { btnRenameClick(s); });
  action("btnInputDoneClick:", [this](ui::Control* s, ui::Event*) { btnInputDoneClick(s); });
  action("updateEncoding:", [this](ui::Control* s, ui::Event*) { updateEncoding(s); });
  action("SwitchChangeClick:", [this](ui::Control* s, ui::Event*) { SwitchChangeClick(s); });
}

// The password timer's callback, every alert and the picker point back at this controller, so the
// timer is stopped and their delegates are cleared before it goes, in case a box is still on
// screen or closing.
FileDetailViewController::~FileDetailViewController() {
  if (passwordTimer_) passwordTimer_->invalidate();
  for (auto* alert :
       {passwordAlert_.get(), answeredPasswordAlert_.get(), removePasswordAlert_.get(), confirmAlert_.get()})
    if (alert) alert->setDelegate(nullptr);
  if (listPicker_) {
    listPicker_->setDelegate(nullptr);
    listPicker_->setDataSource(nullptr);
  }
}

// ---- set-up and rows -------------------------------------------------------

void FileDetailViewController::viewDidLoad() {
  // The picker's rows index this list, in the order SharedFields gives the encodings.
  for (const TextEncoding& encoding : SharedFields::encodingDic()) encodings_.push_back(encoding.name);
  if (customNavBar_)
    customNavBar_->setBackgroundImage_forBarMetrics(ui::Image::imageNamed("topbar.png"), ui::BarMetrics::Default);
  if (btnDone_) btnDone_->setTitle_forState(localized("BtnDone"), ui::ControlStateNormal);
  // Each label is reached through a pointer to its shared pointer, so an outlet that was not bound
  // is skipped rather than dereferenced.
  const std::pair<std::shared_ptr<ui::Label>*, const char*> captions[] = {
      {&folderCreated2_, "TxtCreated"}, {&folderPath2_, "TxtPath"},       {&usePassword_, "TxtUsePassword"},
      {&videoInfo2_, "TxtVideoInfo"},   {&audioInfo2_, "TxtAudioInfo"},   {&setSubtitle_, "TxtSubtitle"},
      {&fileDate2_, "TxtCreated"},      {&fileDuration2_, "TxtDuration"}, {&encodingCaption_, "TxtEncoding"}};
  for (auto& [label, key] : captions)
    if (*label) (*label)->setText(localized(key));
  for (ui::Button* rename : {btnFileRename_.get(), btnFolderRename_.get()})
    if (rename) rename->setTitle_forState(localized("TxtRename"), ui::ControlStateNormal);
  if (subtitle_) subtitle_->setEnabled(false);  // shows the file's name; nothing to type
  if (inputView_) inputView_->setHidden(true);
  btnReturn_ = makeBackBarButton(85, [this](ui::Control* sender) { btnReturnClick(sender); });
  if (navItem_) navItem_->setLeftBarButtonItem(btnReturn_);
}

// The background is read from the current hub on every appearance, so a changed background shows
// the next time the screen appears; with no hub the old image stays.
void FileDetailViewController::viewWillAppear(bool animated) {
  if (viewBg_) {
    if (AppHub* hub = AppConfig::getCurrentInstance()) viewBg_->setImage(hub->appBg());
  }
  ui::ViewController::viewWillAppear(animated);
}

void FileDetailViewController::parseData() {
  view();  // the outlets come with the view
  // With no item the screen keeps whatever it last showed.
  if (!curMedia_) return;
  // Folders and files share the screen: exactly one of the two views is visible.
  const bool isFolder = curMedia_->spItem() == kItemFolder;
  if (folderView_) folderView_->setHidden(!isFolder);
  if (fileView_) fileView_->setHidden(isFolder);
  if (isFolder)
    fillFolderRows(*curMedia_);
  else
    fillFileRows(*curMedia_);
}

void FileDetailViewController::fillFolderRows(const MediaItem& item) {
  if (folderName_) folderName_->setText(item.itemName().value_or(""));
  if (folderImage_) folderImage_->setImage(item.itemImage());
  showLockState();
  // E.g. 3 files and 1 folder give "3 " plus TxtFiles's text, a space, then "1 " plus TxtFolder's
  // text.
  if (folderInfo_)
    folderInfo_->setText(countText(item.numberOfFiles(), "TxtFile", "TxtFiles") + " " +
                         countText(item.numberOfFolders(), "TxtFolder", "TxtFolders"));
  if (folderPath_) folderPath_->setText(shownFolderPath(item.mediaPath().value_or("")));
  // An item without a date gets an empty row rather than the last item's date.
  if (folderCreated_) folderCreated_->setText(item.modifiedDate() ? dateText(*item.modifiedDate()) : "");
}

void FileDetailViewController::fillFileRows(const MediaItem& item) {
  if (fileImage_) fileImage_->setImage(item.itemImage());
  if (fileName_) fileName_->setText(item.itemName().value_or(""));
  const std::string size = item.mediaSize().value_or("");
  // E.g. a size of "700 MB" with a 1280x720 video reads "700 MB  1280x720", with two spaces;
  // without valid video only the size shows.
  if (fileInfo_)
    fileInfo_->setText(
        item.videoValid() ? base::stringWithFormat("%s  %dx%d", size.c_str(), item.width(), item.height()) : size);
  if (fileDate_) fileDate_->setText(item.modifiedDate() ? dateText(*item.modifiedDate()) : "");
  // The screen is reused from item to item: every row is written, and a
  // track the file lacks reads "None" rather than the last item's track.
  // A file never opened has no facts yet: its rows read a dash, not "None",
  // which would say it has no tracks.
  const bool factsKnown = item.totalTime() > 0 || item.videoValid() || item.audioValid();
  const std::string none = factsKnown ? localized("TxtNoTrack") : std::string("\u2014");
  if (fileDuration_) fileDuration_->setText(item.totalTime() > 0 ? item.totalLength() : none);
  if (playProgress_) {
    // E.g. 30 of 120 gives 0.25; a total of 0 gives 0. The clamp keeps a position past the end, or
    // a negative one, within 0..1.
    const float watched =
        item.totalTime() > 0 ? static_cast<float>(item.currentTime()) / static_cast<float>(item.totalTime()) : 0.0f;
    playProgress_->setProgress(std::clamp(watched, 0.0f, 1.0f));
  }
  if (videoInfo_) videoInfo_->setText(item.videoValid() ? item.videoInfo().value_or("") : none);
  if (audioInfo_) audioInfo_->setText(item.audioValid() ? item.audioInfo().value_or("") : none);

  AppHub* hub = AppConfig::getCurrentInstance();
  // The subtitle file is asked of the media factory only when the item has a path and a hub with a
  // factory exists; otherwise the path is empty, and an empty path hides the subtitle row.
  const std::string subtitlePath = item.mediaPath() && hub && hub->mediaFactory()
                                       ? hub->mediaFactory()->subtitleFileFor(*item.mediaPath())
                                       : std::string();
  if (subtitle_) subtitle_->setText(subtitlePath.empty() ? "" : base::path::lastPathComponent(subtitlePath));
  if (subtitleView_) subtitleView_->setHidden(subtitlePath.empty());
  if (btnEncoding_) {
    const std::string encoding = item.encoding().value_or("");
    // A missing, empty or "(null)" encoding reads as Auto.
    btnEncoding_->setTitle_forState(encoding.empty() || encoding == "(null)" ? "Auto" : encoding,
                                    ui::ControlStateNormal);
  }
}

// Formats the time as a local calendar date, YYYY-MM-DD. The 16-byte buffer holds the 10
// characters and the terminator, and a failed conversion or format gives an empty string.
std::string FileDetailViewController::dateText(const std::chrono::system_clock::time_point& when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (!localtime_r(&t, &local)) return {};
  char text[16];
  return std::strftime(text, sizeof text, "%Y-%m-%d", &local) ? std::string(text) : std::string();
}

std::string FileDetailViewController::shownFolderPath(const std::string& path) {
  // Where the library root is known, the path reads from its name down
  // ("Documents/Films/2023"), whatever depth the root has on this machine.
  const std::string home = DataHelper::getHomeDirectory();
  // A path inside the home directory keeps the home's last component, and the rest of the path
  // follows it unchanged.
  if (!home.empty() && base::path::isInside(path, home))
    return base::path::lastPathComponent(home) + path.substr(home.size());
  // Otherwise the path is split on '/', the first five components are dropped and the rest are
  // joined again with '/'; a path of five components or fewer gives an empty string.
  const std::vector<std::string> parts = base::str::componentsSeparatedBy(path, '/');
  std::string shown;
  for (size_t i = 5; i < parts.size(); ++i) shown += (i > 5 ? "/" : "") + parts[i];
  return shown;
}

// ---- back and rename -------------------------------------------------------

void FileDetailViewController::hideInputView() {
  if (inputView_) inputView_->setHidden(true);
  if (inputBox_) inputBox_->resignFirstResponder();
  // Moving the box after hiding it puts it at the hidden position inputViewY gives.
  updateInputViewPosition();
}

void FileDetailViewController::btnReturnClick(ui::Control*) {
  hideInputView();
  // Closing the screen is left to the parent delegate; with none set, only the input box is
  // hidden.
  if (parentDel_) parentDel_->moveFinished();
}

void FileDetailViewController::btnRenameClick(ui::Control*) {
  if (!curMedia_) return;
  // A locked item is not renamed: the TxtRemovePwd message shows in place of the input box.
  if (curMedia_->hasSetPrivate())
    showConfirmMessage(localized("TxtRemovePwd"));
  else
    showInputBox(localized("TxtNewName"));
}

void FileDetailViewController::showInputBox(const std::string& prompt) {
  if (inputTitle_) inputTitle_->setText(prompt);
  if (inputBox_ && curMedia_) inputBox_->setText(curMedia_->itemName().value_or(""));
  if (inputView_) {
    inputView_->setHidden(false);
    // Raised over its siblings so the box is not drawn under another row while it is open.
    if (ui::View* parent = inputView_->superview()) parent->bringSubviewToFront(inputView_.get());
  }
  if (inputBox_) inputBox_->becomeFirstResponder();
  updateInputViewPosition();
}

void FileDetailViewController::btnInputDoneClick(ui::Control*) {
  hideInputView();
  if (!curMedia_ || !inputBox_) return;
  const std::string newName = inputBox_->text();
  // An item with no name compares unequal here, so any typed name goes on to the rename.
  if (curMedia_->itemName() == newName) return;  // nothing to change
  // A locked item is refused here as well, before any rename is tried.
  if (curMedia_->hasSetPrivate()) {
    showConfirmMessage(localized("TxtRemovePwd"));
    return;
  }
  // Never over another entry, never to a name the library hides or keeps;
  // the entry's locks follow it. On refusal the item keeps its path and name.
  if (!VideoListViewController_IP::renameItem(*curMedia_, newName)) {
    logger.info("rename to '%s' refused", newName.c_str());
    showConfirmMessage(localized("TxtRenameFailed"));
    return;
  }
  // The item's record (position, tracks, encoding) is kept under its new
  // path, so the rename loses nothing of what was learned about the file.
  if (curMedia_->spItem() == kItemFile) DataHelper::saveAllMedia();
  DataHelper::refreshCurrentDirectory();
  parseData();
}

// ---- encoding --------------------------------------------------------------

void FileDetailViewController::updateEncoding(ui::Control*) {
  // The sheet, its picker and its close control are made once and reused. Each call shows the
  // sheet again, adds them back to it and reloads the picker's rows.
  if (!actionSheet_) {
    actionSheet_ = ui::ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
        kEncodingSheetTitle, nullptr, std::nullopt, std::nullopt, {});
    actionSheet_->setActionSheetStyle(ui::ActionSheetStyle::BlackTranslucent);
  }
  actionSheet_->setTitle(kEncodingSheetTitle);
  actionSheet_->showInView(view().get());
  // The width is at least 320 whatever the sheet's bounds. The picker takes it when first made,
  // and the close control sits 60 in from its right edge.
  const double width = std::max(320.0, actionSheet_->bounds().width());
  if (!listPicker_) {
    listPicker_ = std::make_shared<ui::PickerView>(ui::Rect(0, 40, width, 500));
    listPicker_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    listPicker_->setShowsSelectionIndicator(true);
    listPicker_->setDelegate(this);
    listPicker_->setDataSource(this);
  }
  actionSheet_->addSubview(listPicker_);
  listPicker_->reloadComponent(0);
  if (!closeControl_) {
    closeControl_ = ui::SegmentedControl::initWithItems({"Close"});
    closeControl_->setMomentary(true);
    closeControl_->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    closeControl_->setTintColor(ui::Color::blackColor());
    closeControl_->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
    // A momentary control: each tap fires value-changed and closes the sheet with button index 0.
    closeControl_->addTarget_action_forControlEvents(
        this, [this](ui::Control*, ui::Event*) { dismissActionSheet(); }, ui::ControlEventValueChanged);
  }
  closeControl_->setFrame(ui::Rect(width - 60, 7, 50, 30));
  actionSheet_->addSubview(closeControl_);
  actionSheet_->setBounds(ui::Rect(0, 0, width, 485));
}

void FileDetailViewController::dismissActionSheet() {
  if (actionSheet_) actionSheet_->dismissWithClickedButtonIndex_animated(0, true);
}

int FileDetailViewController::pickerView_numberOfRowsInComponent(ui::PickerView*, int) {
  return static_cast<int>(encodings_.size());
}

std::string FileDetailViewController::pickerView_titleForRow_forComponent(ui::PickerView*, int row, int) {
  // A row outside the list gets an empty title rather than reading past its end.
  return row >= 0 && static_cast<size_t>(row) < encodings_.size() ? encodings_[static_cast<size_t>(row)] : "";
}

void FileDetailViewController::pickerView_didSelectRow_inComponent(ui::PickerView*, int row, int) {
  // A pick applies at once: the item's encoding, the button's title and the parent all follow the
  // row, and the close control only dismisses the sheet.
  if (row < 0 || static_cast<size_t>(row) >= encodings_.size() || !curMedia_) return;
  curMedia_->setEncoding(encodings_[static_cast<size_t>(row)]);
  if (btnEncoding_) btnEncoding_->setTitle_forState(encodings_[static_cast<size_t>(row)], ui::ControlStateNormal);
  if (parentDel_) parentDel_->updateMediaItem(curMedia_);
}

// ---- layout ----------------------------------------------------------------

void FileDetailViewController::adjustFrameSize(double width, double height) {
  ui::View& v = *view();
  v.setFrame(ui::Rect(v.frame().origin, ui::Size(width, height)));
}

double FileDetailViewController::inputViewY(bool hidden, bool pad, bool landscape, bool statusBarLandscape,
                                            float systemVersion) {
  // E.g. a phone in portrait on system version 5.0 or above with the box shown: keyboard 216 + 30
  // = 246, y = 480 - (246 + 96) = 138. A pad in landscape with a landscape status bar on the same
  // versions: keyboard 162 + 30 = 192, y = 768 - 288 - (100 + 145) = 235. A hidden box always gets
  // 480.
  double keyboard = statusBarLandscape ? 162 : 216;
  if (systemVersion >= 5.0f) keyboard += 30;
  // The interface orientation picks the screen height here, while the status bar's orientation
  // picked the keyboard height above.
  const double screenHeight = pad ? (landscape ? 768 : 1024) : (landscape ? 320 : 480);
  if (hidden) return 480;
  double y = screenHeight - (keyboard + 96);
  if (pad) y -= 100 + (statusBarLandscape ? 145 : 0);
  return y;
}

void FileDetailViewController::updateInputViewPosition() {
  if (!inputView_) return;
  const bool pad = base::Device::current().kind() == base::Device::Kind::Pad;
  const bool statusBarLandscape = isLandscape(ui::Application::sharedApplication().statusBarOrientation());
  const double y = inputViewY(inputView_->isHidden(), pad, isLandscape(interfaceOrientation()), statusBarLandscape,
                              AppConfig::getIOSVersion());
  ui::View::beginAnimations_context("input", nullptr);
  const ui::Rect f = inputView_->frame();
  inputView_->setFrame(ui::Rect(f.x(), y, f.width(), f.height()));
  ui::View::commitAnimations();
}

// ---- lock ------------------------------------------------------------------

void FileDetailViewController::showLockState() {
  if (!password_ || !curMedia_) return;
  const bool locked = curMedia_->hasSetPrivate();
  // The tag records the lock as the screen shows it; SwitchChangeClick reads it to choose between
  // removing and setting a password.
  password_->setTag(locked ? 1 : 0);
  password_->setImage_forState(ui::Image::imageNamed(locked ? "son.png" : "soff.png"), ui::ControlStateNormal);
}

void FileDetailViewController::SwitchChangeClick(ui::Control* sender) {
  if (!password_ || sender != password_.get()) return;
  // A locked item asks for its password once, to remove it; an unlocked one starts step 1 of
  // choosing one.
  if (password_->tag() != 0)
    showPasswordBox(localized("TxtInputPassword1"));
  else
    showPasswordBox_withTime(localized("TxtInputPassword1"), 1);
}

void FileDetailViewController::showPasswordBox(const std::string& title) {
  if (!removePasswordAlert_) {
    removePasswordAlert_ = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        title, "", this, localized("TxtNo"), {localized("TxtYes")});
    removePasswordAlert_->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    textField2_ = removePasswordAlert_->textFieldAtIndex(0);
  }
  removePasswordAlert_->setTitle(title);
  if (textField2_) textField2_->setText("");
  removePasswordAlert_->show();
  if (textField2_) textField2_->becomeFirstResponder();
}

void FileDetailViewController::showPasswordBox_withTime(const std::string& title, int step) {
  // Step 1 forgets any earlier first entry; curTime_ then tells passwordAnswered which step the
  // answer belongs to.
  if (step == 1) prePassword_.clear();
  // A new box is made after each answered one, since forgetPasswordBox drops it.
  if (!passwordAlert_) {
    passwordAlert_ = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        title, "", this, localized("TxtNo"), {localized("TxtYes")});
    // Secure: a password being chosen is not shown on screen either.
    passwordAlert_->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    textField_ = passwordAlert_->textFieldAtIndex(0);
  }
  curTime_ = step;
  passwordAlert_->setTitle(title);
  if (textField_) textField_->setText("");
  passwordAlert_->show();
  if (textField_) textField_->becomeFirstResponder();
}

// Step 2: the box asks for the password again to confirm it.
void FileDetailViewController::PasswordTimerCheck() { showPasswordBox_withTime(localized("TxtInputPassword2"), 2); }

void FileDetailViewController::showConfirmMessage(const std::string& text) {
  if (!confirmAlert_) {
    confirmAlert_ = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        "", text, this, localized("TxtYes"), {});
  }
  confirmAlert_->setMessage(text);
  confirmAlert_->show();
}

void FileDetailViewController::alertView_clickedButtonAtIndex(ui::AlertView* alertView, int buttonIndex) {
  if (alertView && alertView == passwordAlert_.get())
    passwordAnswered(buttonIndex);
  else if (alertView && alertView == removePasswordAlert_.get())
    removePasswordAnswered(buttonIndex);
  // Every answer, the notices' included, redraws the lock button from the item.
  showLockState();
  // Only the choosing box is dropped after an answer; the removal and message boxes are kept for
  // reuse.
  if (alertView == passwordAlert_.get()) forgetPasswordBox();
}

void FileDetailViewController::forgetPasswordBox() {
  // The next entry makes a new box. The answered one is still closing (and
  // its button still handling the tap), so it is kept until then.
  if (passwordAlert_) passwordAlert_->setDelegate(nullptr);
  // Replacing the held box releases the one answered before it.
  answeredPasswordAlert_ = std::move(passwordAlert_);
  textField_ = nullptr;
}

void FileDetailViewController::passwordAnswered(int buttonIndex) {
  // The typed text is read before the field is emptied.
  const std::string typed = textField_ ? textField_->text() : std::string();
  if (textField_) textField_->setText("");  // the typed text is not kept in the box
  // Any button but index 1 cancels: DataHelper's use-password setting is set to false and the
  // first entry is forgotten.
  if (buttonIndex != 1) {
    DataHelper::setUsePassword(false);
    prePassword_.clear();
    return;
  }
  // Step 1 keeps the entry and asks again after kPasswordStepPause on the main run loop, or at
  // once when there is none.
  if (curTime_ == 1) {
    prePassword_ = typed;
    if (base::RunLoop* loop = base::RunLoop::main()) {
      const auto pause =
          std::chrono::duration_cast<base::RunLoop::Duration>(std::chrono::duration<double>(kPasswordStepPause));
      passwordTimer_ = loop->scheduleTimer(pause, false, [this](base::Timer&) { PasswordTimerCheck(); });
    } else {
      PasswordTimerCheck();
    }
    return;
  }
  // Step 2 locks the item only when both entries match; a mismatch shows a notice, and the user
  // must start over from step 1.
  if (typed == prePassword_ && curMedia_) {
    curMedia_->setPassword(prePassword_);  // kept as a hash
    curMedia_->setIsPrivate(1);
  } else {
    showConfirmMessage(localized("TxtPasswordNotMatch"));
  }
  prePassword_.clear();
}

void FileDetailViewController::removePasswordAnswered(int buttonIndex) {
  const std::string typed = textField2_ ? textField2_->text() : std::string();
  if (textField2_) textField2_->setText("");
  // Cancel, or no item, leaves the lock as it is.
  if (buttonIndex != 1 || !curMedia_) return;
  // Only a password the item verifies removes the lock and clears its private mark; showLockState
  // then updates the button.
  if (curMedia_->verifyPassword(typed)) {
    curMedia_->removePassword();
    curMedia_->setIsPrivate(0);
  } else {
    showConfirmMessage(localized("TxtWrongPassword"));
  }
}
