/*
 * Implements the library's file list. MediaDataUpdated rebuilds the rows from the media factory's
 * latest scan, sorts folders first, shares them with the list, reloads the table, then gives the
 * host its Back title and ends its loading state. A tap goes through listDidSelectAtIndex: a
 * folder is rescanned through reloadMediaDataWithDirectory, after the password alert if it is
 * locked, and a file with a size is played through videoControllerDelegate_. The password, rename
 * and confirm alerts are each made once and reused. curItem_ is weak, so an answer that arrives
 * after a rescan dropped its row does nothing.
 */
#include "library/VideoListViewController_IP.h"

#include <algorithm>

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "app/DataHelper.h"
#include "app/FileBrowserState.h"
#include "media/EntryMove.h"
#include "media/ItemLocks.h"
#include "media/MediaItem.h"
#include "app/VideoControllerDelegate.h"
#include "library/VideoListParent.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileManager.h"
#include "platform/base/Logger.h"
#include "platform/base/Path.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace {

const base::Logger logger("library/filelist");

std::string localized(const char* key) { return base::Bundle::main().localizedString(key); }

// Keeps a lone "/" intact, so "/a/b//" becomes "/a/b" and "/" stays "/".
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string parentFolderName(const std::string& directory) {
  // Trailing slashes are stripped first, so the last component removed is the directory itself and
  // not an empty one.
  return base::path::lastPathComponent(base::path::deletingLastPathComponent(withoutTrailingSlash(directory)));
}

}  // namespace

VideoListViewController_IP::VideoListViewController_IP() = default;

VideoListViewController_IP::~VideoListViewController_IP() {
  // Unhooks only while the factory still points at this list, so a list that has since taken over
  // stays registered.
  if (MediaFactory* factory = library(); factory && factory->mfDel() == this) factory->setMfDel(nullptr);
  // Detaches every alert made so far, so none still points at this list once it is gone.
  for (auto* alert : {passwordAlert_.get(), renameAlert_.get(), confirmAlert_.get()}) {
    if (alert) alert->setDelegate(nullptr);
  }
}

MediaFactory* VideoListViewController_IP::library() const { return DataHelper::getMediaFactory(); }

void VideoListViewController_IP::initData() {
  // Registers before the first rebuild so that later scans call back into this list.
  if (MediaFactory* factory = library()) factory->setMfDel(this);
  setListItems({});
  MediaDataUpdated();
  setCellHeight(52);
}

std::string VideoListViewController_IP::backText() const {
  // Both sides are compared without trailing slashes, so "/x/" matches "/x". At the home directory
  // the Back title is the localized leave text, not a folder name.
  if (withoutTrailingSlash(DataHelper::getHomeDirectory()) == withoutTrailingSlash(curDirectoryPath)) {
    return localized("BtnBack");
  }
  return parentFolderName(curDirectoryPath);
}

void VideoListViewController_IP::MediaDataUpdated() {
  MediaFactory* factory = library();
  if (!factory) return;
  listItems().clear();
  // Folders first, each group in the scan's order.
  MediaFactory::ItemList& used = factory->usedMediaItems();
  // Copied before used is cleared, so the loop reads the scan even if both name the same storage.
  MediaFactory::ItemList scan = factory->mediaItems();
  used.clear();
  size_t folders = 0;
  // Folders (spItem 2) go at the end of the folder block and everything else at the back. For
  // example, [f1, D1, f2, D2] becomes [D1, D2, f1, f2].
  for (const auto& item : scan) {
    if (item->spItem() == 2)
      used.insert(used.begin() + static_cast<std::ptrdiff_t>(folders++), item);
    else
      used.push_back(item);
  }
  shareListItems(used);
  reloadData();
  // The host hears of the change only after the table has reloaded.
  if (parentDel_) {
    parentDel_->updateBackBtnText(backText());
    parentDel_->stopLoading();
  }
}

void VideoListViewController_IP::reloadMediaDataWithDirectory(const std::optional<std::string>& dir) {
  // Rows are cleared before the rescan so stale entries never show. The list re-registers
  // afterwards in case another library screen took the delegate slot.
  listItems().clear();
  if (AppHub* hub = AppConfig::getCurrentInstance()) hub->refreshMediaDataWithDirectory(dir);
  if (MediaFactory* factory = library()) factory->setMfDel(this);
  reloadData();
}

void VideoListViewController_IP::listDidSelectAtIndex(int row) {
  // Rows outside the list are ignored.
  if (row < 0 || row >= static_cast<int>(listItems().size())) return;
  lastSelectedRow = row;
  const std::shared_ptr<MediaItem> item = listItems()[row];
  curItem_ = item;
  if (item->spItem() == 2) {
    // A locked folder opens only after passwordAnswered accepts the typed password.
    if (item->hasSetPrivate()) {
      showPasswordBox(localized("TxtInputPassword1"));
      return;
    }
    reloadMediaDataWithDirectory(item->mediaPath());
    scrollToLastIndex();
    return;
  }
  // Empty files are not played.
  if (item->fileSize() > 0) play(row);
}

void VideoListViewController_IP::scrollToLastIndex() {
  // Guards against a row left stale by a rescan that shrank the list, and against a view that is
  // not loaded.
  if (lastSelectedRow < 0 || lastSelectedRow >= static_cast<int>(listItems().size()) || !isViewLoaded()) return;
  tableView()->scrollToRowAtIndexPath_atScrollPosition_animated({0, lastSelectedRow}, ui::TableViewScrollPosition::Top,
                                                                false);
}

void VideoListViewController_IP::selectionChanged() {
  if (parentDel_) parentDel_->listSelectionChanged(allSelected());
}

bool VideoListViewController_IP::isPlayable(int row) const {
  const auto& items = const_cast<VideoListViewController_IP*>(this)->listItems();
  if (row < 0 || row >= static_cast<int>(items.size())) return false;
  const MediaItem& item = *items[row];
  // Only plain entries (spItem 0), not of fileType 9, with a nonzero size.
  return item.spItem() == 0 && item.fileType() != 9 && item.fileSize() > 0;
}

void VideoListViewController_IP::play(int row) {
  curPlayIndex_ = row;
  if (videoControllerDelegate_) videoControllerDelegate_->startPlayMedia(listItems()[row]);
}

void VideoListViewController_IP::playNextVideo() {
  const int count = static_cast<int>(listItems().size());
  // For example, with 5 rows and curPlayIndex_ 3, rows 4 and then 0–2 are tried. With
  // curPlayIndex_ -1, start is 0 and the second pass is empty. If no row is playable, nothing
  // plays.
  const int start = std::clamp(curPlayIndex_ + 1, 0, count);
  for (int row = start; row < count; ++row) {
    if (isPlayable(row)) return play(row);
  }
  // Then from the top up to the row played last (never that row again).
  const int end = std::min(curPlayIndex_, count);
  for (int row = 0; row < end; ++row) {
    if (isPlayable(row)) return play(row);
  }
}

void VideoListViewController_IP::togglePrivate(ui::Button* button) {
  // nullopt for a button not found in any row.
  const std::optional<int> row = rowOfButton(button);
  if (!row) return;
  const std::shared_ptr<MediaItem> item = listItems()[*row];
  curItem_ = item;
  if (parentDel_) parentDel_->showDetailForItem(item);
}

void VideoListViewController_IP::tableView_commitEditingStyle_forRowAtIndexPath(ui::TableView* tableView,
                                                                                ui::TableViewCellEditingStyle style,
                                                                                ui::IndexPath indexPath) {
  // Only the Delete style acts; other editing styles are ignored.
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  const std::shared_ptr<MediaItem> item = itemForSwipeDelete(tableView, indexPath);
  if (!item) return;
  // A locked folder, or one holding a locked folder, needs its password
  // first: deleting it would escape the lock.
  if (item->spItem() == 2 && item->mediaPath() && ItemLocks::anyUnder(*item->mediaPath())) {
    tableView->setEditing_animated(false, true);
    showConfirmMessage(localized("TxtRemovePwd"));
    return;
  }
  if (item->mediaPath()) {
    // Locks are dropped only when the removal succeeded.
    if (base::FileManager::defaultManager().removeItem(*item->mediaPath())) ItemLocks::drop(*item->mediaPath());
  }
  takeOutSwipedRow(tableView, indexPath);
}

void VideoListViewController_IP::showPasswordBox(const std::string& text) {
  // Made once. The text field pointer belongs to the alert and lives as long as it does.
  if (!passwordAlert_) {
    // The secure input style makes room for its own field: no blank lines.
    passwordAlert_ = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        text, "", this, localized("TxtNo"), {localized("TxtYes")});
    passwordAlert_->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    textField_ = passwordAlert_->textFieldAtIndex(0);
  }
  // The title is reset on each show because the one alert is reused with different prompts.
  passwordAlert_->setTitle(text);
  if (textField_) {
    textField_->setSecureTextEntry(true);
    textField_->setText("");
  }
  passwordAlert_->show();
  if (textField_) textField_->becomeFirstResponder();
}

void VideoListViewController_IP::showRenameBox(const std::string& name) {
  // The plain input style lays the name field onto the box itself, the
  // same way the password box gets its field.
  if (!renameAlert_) {
    renameAlert_ = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        localized("TxtFileName"), "", this, localized("TxtNo"), {localized("TxtYes")});
    renameAlert_->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    textField2_ = renameAlert_->textFieldAtIndex(0);
  }
  renameAlert_->setTitle(localized("TxtFileName"));
  if (textField2_) textField2_->setText(name);
  renameAlert_->show();
  if (textField2_) textField2_->becomeFirstResponder();
}

void VideoListViewController_IP::showConfirmMessage(const std::string& text) {
  if (!confirmAlert_) {
    confirmAlert_ = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        "", text, this, localized("TxtYes"), {});
  }
  confirmAlert_->setMessage(text);
  confirmAlert_->show();
}

void VideoListViewController_IP::alertView_clickedButtonAtIndex(ui::AlertView* alertView, int buttonIndex) {
  // Index 1 is the Yes button; cancel is 0. The confirm alert has no second button, so it never
  // reaches either handler.
  if (buttonIndex != 1) return;
  if (alertView == passwordAlert_.get())
    passwordAnswered();
  else if (alertView == renameAlert_.get())
    renameAnswered();
}

void VideoListViewController_IP::passwordAnswered() {
  // A row replaced by a rescan leaves the weak pointer empty, and the answer is dropped.
  const std::shared_ptr<MediaItem> item = curItem_.lock();
  if (!item) return;
  if (!textField_ || !item->verifyPassword(textField_->text())) {
    if (textField_) textField_->setText("");
    showConfirmMessage(localized("TxtWrongPassword"));
    return;
  }
  // The field is also emptied on a wrong password, so no attempt stays in it.
  textField_->setText("");  // the typed password is not kept
  reloadMediaDataWithDirectory(item->mediaPath());
  if (parentDel_) parentDel_->updateBackBtnText(parentFolderName(curDirectoryPath));
}

bool VideoListViewController_IP::isAcceptableNewName(const std::string& name) {
  // The name must pass both the factory's safe-name check and its hidden-name check.
  return MediaFactory::isSafeEntryName(name) && !MediaFactory::isHiddenName(name);
}

bool VideoListViewController_IP::renameItem(MediaItem& item, const std::string& newName) {
  if (!item.mediaPath() || !isAcceptableNewName(newName)) return false;
  // For example, "/m/A/" with newName "B" gives from "/m/A" and to "/m/B".
  const std::string from = withoutTrailingSlash(*item.mediaPath());
  const std::string to = base::path::appendingPathComponent(base::path::deletingLastPathComponent(from), newName);
  // Renaming to the same name is refused as a no-op.
  if (to == from) return false;
  base::FileError error;
  // Its records, locks and same-named subtitle files go with it.
  if (!EntryMove::rename(DataHelper::getMediaFactory(), from, to, &error)) {
    logger.warn("rename of %s refused: %s", from.c_str(), error.message.c_str());
    return false;
  }
  // The item changes only after the move succeeded, so a failure leaves it as it was.
  item.setMediaPath(to);
  item.setItemName(newName);
  return true;
}

void VideoListViewController_IP::renameAnswered() {
  const std::shared_ptr<MediaItem> item = curItem_.lock();
  if (!item || !textField2_) return;
  if (!renameItem(*item, textField2_->text())) {
    showConfirmMessage(localized("TxtRenameFailed"));
    return;
  }
  // Rescans so the rows reflect the new name and its place in the order.
  DataHelper::refreshCurrentDirectory();
}

void VideoListViewController_IP::actionSheet_clickedButtonAtIndex(ui::ActionSheet*, int buttonIndex) {
  const std::shared_ptr<MediaItem> item = curItem_.lock();
  if (!item) return;
  // Button 2 opens the rename box with the current name. Buttons 0 and 1 store pasteMode 1 or 2,
  // with the entry's path as the source.
  if (buttonIndex == 2) {
    showRenameBox(item->itemName().value_or(""));
  } else if (buttonIndex == 0 || buttonIndex == 1) {
    pasteMode = buttonIndex + 1;
    pasteSourcePath = item->mediaPath();
  }
}

void VideoListViewController_IP::doPosition() {
  ui::View& v = *view();
  // Keeps the view's size and pins its origin to 0,0.
  v.setFrame(ui::Rect(ui::Point(0, 0), v.frame().size));
}

bool VideoListViewController_IP::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) {
  // Each rotation query re-pins the view before allowing the turn.
  doPosition();
  return true;
}

bool VideoListViewController_IP::shouldAutorotate() {
  doPosition();
  return true;
}
