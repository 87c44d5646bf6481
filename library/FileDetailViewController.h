#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Timer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

class MediaItem;
class ModalScreenParent;

// The details of one library entry. A file shows its name, size and
// picture size, date, duration and how much of it was watched, its video
// and audio descriptions (rows left empty when it has no such track), and
// its subtitle file with the encoding to read it in. A folder shows its
// counts, date, location and its password lock.
//
// Renaming keeps the entry in its folder, never replaces another entry and
// refuses empty, ".", "..", hidden and reserved names and names with "/";
// a refused rename changes nothing and says so. Locked entries are not
// renamed. Passwords are typed in secure fields and kept only as hashes.
//
// The view comes from the layout "FileDetailViewController". The library
// screen makes it once:
//   details = std::make_shared<FileDetailViewController>();
//   details->setParentDel(this);
// and for each entry: setCurMedia(item), present it modally, then
// parseData(). It answers through the parent's moveFinished (back button)
// and updateMediaItem (encoding chosen). Main thread only.
class FileDetailViewController : public ui::ViewController,
                                 public ui::AlertViewDelegate,
                                 public ui::PickerViewDelegate,
                                 public ui::PickerViewDataSource {
 public:
  FileDetailViewController();
  ~FileDetailViewController() override;

  ModalScreenParent* parentDel() const { return parentDel_; }
  void setParentDel(ModalScreenParent* parent) { parentDel_ = parent; }  // not owned
  const std::shared_ptr<MediaItem>& curMedia() const { return curMedia_; }
  void setCurMedia(std::shared_ptr<MediaItem> item) { curMedia_ = std::move(item); }
  const std::vector<std::string>& encodings() const { return encodings_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void parseData();

  void btnReturnClick(ui::Control* sender);
  void btnRenameClick(ui::Control* sender);
  void showInputBox(const std::string& prompt);
  void btnInputDoneClick(ui::Control* sender);
  void updateEncoding(ui::Control* sender);
  void dismissActionSheet();
  void adjustFrameSize(double width, double height);
  void updateInputViewPosition();
  void SwitchChangeClick(ui::Control* sender);
  void showPasswordBox(const std::string& title);
  void showPasswordBox_withTime(const std::string& title, int step);
  void PasswordTimerCheck();
  void showConfirmMessage(const std::string& text);

  int numberOfComponentsInPickerView(ui::PickerView*) override { return 1; }
  int pickerView_numberOfRowsInComponent(ui::PickerView* picker, int component) override;
  std::string pickerView_titleForRow_forComponent(ui::PickerView* picker, int row, int component) override;
  void pickerView_didSelectRow_inComponent(ui::PickerView* picker, int row, int component) override;
  void alertView_clickedButtonAtIndex(ui::AlertView* alertView, int buttonIndex) override;

  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation) override { updateInputViewPosition(); }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

  // The rename panel's top edge for the device kind, orientations and
  // system version (the space left above the keyboard).
  static double inputViewY(bool hidden, bool pad, bool landscape, bool statusBarLandscape, float systemVersion);
  // "yyyy-MM-dd" of a time, in local time.
  static std::string dateText(const std::chrono::system_clock::time_point& when);
  // The part of a path below the library's home folder as the path row
  // shows it: the first five "/" parts dropped.
  static std::string shownFolderPath(const std::string& path);

  // For the screen's tests.
  ui::View* fileView() const { return fileView_.get(); }
  ui::View* folderView() const { return folderView_.get(); }
  ui::View* inputView() const { return inputView_.get(); }
  ui::View* subtitleView() const { return subtitleView_.get(); }
  ui::Label* fileName() const { return fileName_.get(); }
  ui::Label* fileInfo() const { return fileInfo_.get(); }
  ui::Label* fileDate() const { return fileDate_.get(); }
  ui::Label* fileDuration() const { return fileDuration_.get(); }
  ui::ProgressView* playProgress() const { return playProgress_.get(); }
  ui::Label* videoInfo() const { return videoInfo_.get(); }
  ui::Label* audioInfo() const { return audioInfo_.get(); }
  ui::TextField* subtitle() const { return subtitle_.get(); }
  ui::Button* btnEncoding() const { return btnEncoding_.get(); }
  ui::Label* folderName() const { return folderName_.get(); }
  ui::Label* folderInfo() const { return folderInfo_.get(); }
  ui::Label* folderCreated() const { return folderCreated_.get(); }
  ui::Label* folderPath() const { return folderPath_.get(); }
  ui::Button* password() const { return password_.get(); }
  ui::TextField* inputBox() const { return inputBox_.get(); }
  ui::Button* btnDone() const { return btnDone_.get(); }
  ui::Button* btnFileRename() const { return btnFileRename_.get(); }
  ui::Button* btnFolderRename() const { return btnFolderRename_.get(); }
  ui::BarButtonItem* btnReturn() const { return btnReturn_.get(); }
  ui::ActionSheet* actionSheet() const { return actionSheet_.get(); }
  ui::PickerView* listPicker() const { return listPicker_.get(); }
  ui::AlertView* passwordAlert() const { return passwordAlert_.get(); }
  ui::AlertView* removePasswordAlert() const { return removePasswordAlert_.get(); }
  ui::AlertView* confirmAlert() const { return confirmAlert_.get(); }
  int curTime() const { return curTime_; }

 private:
  void showLockState();
  void fillFolderRows(const MediaItem& item);
  void fillFileRows(const MediaItem& item);
  void hideInputView();
  void passwordAnswered(int buttonIndex);
  void removePasswordAnswered(int buttonIndex);
  void forgetPasswordBox();

  std::shared_ptr<ui::NavigationItem> navItem_;
  std::shared_ptr<ui::BarButtonItem> btnReturn_;
  std::shared_ptr<ui::NavigationBar> customNavBar_;
  ModalScreenParent* parentDel_ = nullptr;
  std::shared_ptr<MediaItem> curMedia_;
  std::shared_ptr<ui::View> fileView_, folderView_;
  std::shared_ptr<ui::Label> fileName_, fileInfo_, videoInfo_, videoInfo2_, audioInfo_, audioInfo2_, setSubtitle_;
  std::shared_ptr<ui::Label> fileDate2_, fileDate_, fileDuration2_, fileDuration_, encodingCaption_;
  std::shared_ptr<ui::ProgressView> playProgress_;
  std::shared_ptr<ui::TextField> subtitle_;
  std::shared_ptr<ui::Button> btnEncoding_, btnFileRename_, btnFolderRename_;
  std::shared_ptr<ui::View> subtitleView_;
  std::shared_ptr<ui::Label> folderName_, folderInfo_, folderCreated2_, folderCreated_, folderPath2_, folderPath_;
  std::shared_ptr<ui::Label> usePassword_;
  std::shared_ptr<ui::Button> password_;
  std::shared_ptr<ui::View> inputView_;
  std::shared_ptr<ui::TextField> inputBox_;
  std::shared_ptr<ui::Label> inputTitle_;
  std::shared_ptr<ui::Button> btnDone_;
  std::shared_ptr<ui::ImageView> fileImage_, folderImage_;
  ui::TextField* textField_ = nullptr;  // owned by passwordAlert_
  std::shared_ptr<ui::AlertView> passwordAlert_;
  std::string prePassword_;
  int curTime_ = 0;
  std::shared_ptr<ui::AlertView> confirmAlert_;
  ui::TextField* textField2_ = nullptr;  // owned by removePasswordAlert_
  std::shared_ptr<ui::AlertView> removePasswordAlert_;
  std::shared_ptr<ui::ImageView> viewBg_;
  std::shared_ptr<ui::ActionSheet> actionSheet_;
  std::shared_ptr<ui::PickerView> listPicker_;
  std::shared_ptr<ui::SegmentedControl> closeControl_;
  std::vector<std::string> encodings_;
  std::shared_ptr<base::Timer> passwordTimer_;
};
