#pragma once

#include <memory>
#include <optional>
#include <string>

#include "medialist/JListViewController.h"
#include "media/MediaFactory.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"

class VideoControllerDelegate;
class VideoListParent;

// The library screen's file list: the entries of the library's current
// directory, folders first. It is the media library's delegate, so each
// scan rebuilds its rows; a tap opens a folder (asking a locked folder's
// password) or plays a file through the play delegate; swipe deletes; the
// detail button opens the entry's details. It keeps the host's Back title
// in step with the directory shown. Main thread only.
class VideoListViewController_IP : public JListViewController,
                                   public MediaFactoryDelegate,
                                   public ui::AlertViewDelegate,
                                   public ui::ActionSheetDelegate {
 public:
  VideoListViewController_IP();
  ~VideoListViewController_IP() override;

  // Not owned.
  VideoControllerDelegate* videoControllerDelegate() const { return videoControllerDelegate_; }
  void setVideoControllerDelegate(VideoControllerDelegate* delegate) { videoControllerDelegate_ = delegate; }
  VideoListParent* parentDel() const { return parentDel_; }
  void setParentDel(VideoListParent* parent) { parentDel_ = parent; }

  // The entry tapped last or whose detail button was used last, while it
  // is still a row.
  std::shared_ptr<MediaItem> curItem() const { return curItem_.lock(); }
  int curPlayIndex() const { return curPlayIndex_; }
  void setCurPlayIndex(int row) { curPlayIndex_ = row; }

  void initData() override;
  void MediaDataUpdated() override;
  // Rescans dir (the library root for nullopt) into the rows.
  void reloadMediaDataWithDirectory(const std::optional<std::string>& dir);
  void listDidSelectAtIndex(int row) override;
  void selectionChanged() override;
  void scrollToLastIndex();
  // Plays the next file after curPlayIndex, wrapping to the top once.
  void playNextVideo();
  void togglePrivate(ui::Button* button) override;

  bool tableView_canEditRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return true; }
  void tableView_commitEditingStyle_forRowAtIndexPath(ui::TableView* tableView, ui::TableViewCellEditingStyle style,
                                                      ui::IndexPath indexPath) override;

  void showPasswordBox(const std::string& text);
  void showRenameBox(const std::string& name);
  void showConfirmMessage(const std::string& text);
  void alertView_clickedButtonAtIndex(ui::AlertView* alertView, int buttonIndex) override;
  void actionSheet_clickedButtonAtIndex(ui::ActionSheet* sheet, int buttonIndex) override;

  void doPosition();
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
  bool shouldAutorotate() override;

  // The alerts, once made (for the screen's tests and the host).
  ui::AlertView* passwordAlert() const { return passwordAlert_.get(); }
  ui::AlertView* renameAlert() const { return renameAlert_.get(); }
  ui::AlertView* confirmAlert() const { return confirmAlert_.get(); }
  ui::TextField* textField() const { return textField_; }
  ui::TextField* textField2() const { return textField2_; }

  // Whether name may be given to an entry: a plain, visible name the
  // library neither hides nor keeps for itself.
  static bool isAcceptableNewName(const std::string& name);
  // Renames the entry within its folder, never over an existing entry;
  // its locks go with it. false (nothing changed) when refused or failed.
  static bool renameItem(MediaItem& item, const std::string& newName);

 private:
  MediaFactory* library() const;
  std::string backText() const;
  bool isPlayable(int row) const;
  void play(int row);
  void passwordAnswered();
  void renameAnswered();

  VideoControllerDelegate* videoControllerDelegate_ = nullptr;
  VideoListParent* parentDel_ = nullptr;
  std::weak_ptr<MediaItem> curItem_;
  int curPlayIndex_ = 0;
  std::shared_ptr<ui::AlertView> passwordAlert_, renameAlert_, confirmAlert_;
  ui::TextField* textField_ = nullptr;   // owned by passwordAlert_
  ui::TextField* textField2_ = nullptr;  // owned by renameAlert_
};
