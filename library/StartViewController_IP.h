#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/SettingPageHost.h"
#include "library/ModalScreenParent.h"
#include "app/VideoControllerDelegate.h"
#include "library/VideoListParent.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ViewController.h"
#include "app/VideoDisplayDelegate.h"

class MediaItem;
class PlaylistPanel;
class SubtitleFileParent;
class PlayerScreen;
class VideoListViewController_IP;
namespace ui {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class ImageView;
class Label;
class NavigationBar;
class NavigationItem;
class TableView;
class TextField;
class Toolbar;
}  // namespace ui

// The library screen: a top bar with Back (up one folder, or leave), Home
// and the edit switch, a content area showing one page by curViewIndex (0
// the file list; the other pages come from LibraryScreens), and a bottom
// toolbar with a normal set (sort, refresh, playlist, new folder) and an
// edit set (select all, move, add to playlist, delete). It plays the
// list's files on its player screen and goes on, when a play ends, with the
// next playlist entry or, with the "consecutive" setting, the next file.
// The player screen opens a second one in pick mode to choose a subtitle
// file. One class serves both device kinds (StartViewController_IP~phone
// and ~pad layouts). Main thread only.
class StartViewController_IP : public ui::ViewController,
                               public VideoControllerDelegate,
                               public VideoListParent,
                               public VideoDisplayDelegate,
                               public ModalScreenParent,
                               public SettingPageHost,
                               public ui::ActionSheetDelegate {
 public:
  static constexpr int kPageFiles = 0;
  static constexpr int kPageWifi = 3;
  static constexpr int kPageSettings = 4;
  static constexpr int kPageStream = 5;

  StartViewController_IP();
  ~StartViewController_IP() override;

  // --- What other screens set and call.
  int curViewIndex() const { return curViewIndex_; }
  void setCurViewIndex(int index) { curViewIndex_ = index; }
  bool loadFileMode() const { return loadFileMode_; }
  void setLoadFileMode(bool pick) { loadFileMode_ = pick; }
  // The player screen that opened this one in pick mode (not retained).
  SubtitleFileParent* subtitleParent() const { return subtitleParent_; }
  void setSubtitleParent(SubtitleFileParent* parent) { subtitleParent_ = parent; }
  bool disableRefresh() const { return disableRefresh_; }
  ui::ViewController* navParent() const { return navParent_; }
  void setNavParent(ui::ViewController* parent) { navParent_ = parent; }

  void startPlayMedia(const std::shared_ptr<MediaItem>& item) override;
  void playEnded(bool finished) override;
  void showDetailForItem(const std::shared_ptr<MediaItem>& item) override;
  void listSelectionChanged(bool all) override;
  void updateMediaItem(const std::shared_ptr<MediaItem>& item) override;
  void moveFinished() override;
  void updateBackBtnText(const std::string& text) override;
  void showBackBtn(bool show) override;
  ui::ViewController& hostController() override { return *this; }
  // The toolbar while it shows (not on the settings page itself).
  ui::Toolbar* hostToolBar() override;
  void startLoading();
  void stopLoading() override;
  ui::Toolbar* toolBar() const { return toolBar_.get(); }

  // --- Sub-screens, each made on first use (null when not available).
  VideoListViewController_IP* videoListViewController();
  ui::ViewController* pageViewController(int curViewIndex);
  ui::ViewController* folderListViewController();
  ui::ViewController* fileDetailViewController();
  PlayerScreen* videoDisplayViewController();
  // Made already (no creation).
  VideoListViewController_IP* existingList() const { return videoListViewController_.get(); }
  ui::ViewController* existingPlayer() const { return videoDisplayViewController_.get(); }
  ui::ViewController* existingPage(int curViewIndex) const;

  // --- View life and layout.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void toggleController();
  void positionAll();
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override;
  bool prefersStatusBarHidden() override { return true; }

  // --- Navigation.
  void btnBackClick(ui::Control* sender);
  void btnHomeClick(ui::Control* sender);
  void btnRefreshClick(ui::BarButtonItem* sender);
  void setUpdateLabel();
  void reloadMedia();

  // --- Edit toolbar and panels.
  void btnEditClick(ui::Control* sender);
  void switchEditMode();
  void setEditingToolbar(bool editing);
  void btnSelectClick(ui::Control* sender);
  void btnMoveClick(ui::Control* sender);
  void btnDeleteClick(ui::Control* sender);
  void btnAddToPlaylistClick(ui::BarButtonItem* sender);
  void btnResetClick(ui::Control* sender);
  void actionSheet_clickedButtonAtIndex(ui::ActionSheet* sheet, int buttonIndex) override;
  void btnOrderClick(ui::BarButtonItem* sender);
  void btnOrderNameClick(ui::Control*) { chooseSortType(0); }
  void btnOrderSizeClick(ui::Control*) { chooseSortType(1); }
  void btnOrderExtClick(ui::Control*) { chooseSortType(2); }
  void btnOrderDateClick(ui::Control*) { chooseSortType(3); }
  void updateSortViewPosition();
  void btnPlaylistClick(ui::BarButtonItem* sender);
  void updatePlaylistViewPosition();
  void btnFolderClick(ui::BarButtonItem* sender);
  void showInputBox(const std::string& text);
  void updateInputViewPosition();
  void btnInputDoneClick(ui::Control* sender);

  // Whether a new folder may be given the name: a plain, visible name the
  // library neither hides nor keeps for itself.
  static bool isAcceptableFolderName(const std::string& name);

  // --- State, for tests.
  const std::vector<std::shared_ptr<MediaItem>>& playList() const;
  PlaylistPanel& playlistPanel() const { return *playlist_; }
  int curPlaylistIndex() const { return curPlaylistIndex_; }
  void setCurPlaylistIndex(int index) { curPlaylistIndex_ = index; }
  bool showSort() const { return showSort_; }
  bool showPlaylist() const { return showPlaylist_; }
  ui::Button* btnBackOrigin() const { return btnBackOrigin_.get(); }
  ui::Button* btnEditOrigin() const { return btnEditOrigin_.get(); }
  ui::Button* btnSelectOrigin() const { return btnSelectOrigin_.get(); }
  ui::Button* btnMoveOrigin() const { return btnMoveOrigin_.get(); }
  ui::Button* btnDeleteOrigin() const { return btnDeleteOrigin_.get(); }
  ui::Button* btnHome() const { return btnHome_.get(); }
  ui::Button* sortButton(int sortType) const;
  ui::View* contentView() const { return contentView_.get(); }
  ui::View* sortView() const { return sortView_.get(); }
  ui::View* playlistView() const { return playlistView_.get(); }
  ui::View* inputView() const { return inputView_.get(); }
  ui::TextField* inputBox() const { return inputBox_.get(); }
  ui::Button* btnDone() const { return btnDone_.get(); }
  ui::Label* lbUpdate() const { return lbUpdate_.get(); }
  ui::ActivityIndicatorView* loadingView() const { return loadingView_.get(); }
  ui::NavigationItem* navItem() const { return navItem_.get(); }
  ui::BarButtonItem* btnRefresh() const { return btnRefresh_.get(); }
  ui::BarButtonItem* btnEdit() const { return btnEdit_.get(); }
  ui::BarButtonItem* btnReset() const { return btnReset_.get(); }
  ui::BarButtonItem* btnAddToPlaylist() const { return btnAddToPlaylist_.get(); }

 private:
  void declareOutlets();
  void declareActions();
  void setUpBackButton();
  void setUpEditItems();
  void setUpPanels();
  std::shared_ptr<ui::Button> makeBarButton(const std::string& image,
                                            void (StartViewController_IP::*click)(ui::Control*));
  void showPage(int index);
  void refreshList(VideoListViewController_IP& list);
  void hidePagesExcept(int index);
  void chooseSortType(int sortType);
  void highlightSortButton(int sortType);
  void closePanels();
  void setRefreshEnabled(bool enabled);
  void showToolbarSheet(int tag, const std::string& actionKey);
  void presentModal(const std::shared_ptr<ui::ViewController>& screen);
  // Writes the records, with the played item's own position even when a
  // rescan has replaced its row since it started.
  void savePlayedRecord();
  ui::Size contentSize() const;

  int curViewIndex_ = 0;
  bool loadFileMode_ = false;
  SubtitleFileParent* subtitleParent_ = nullptr;  // not retained
  bool disableRefresh_ = false;
  ui::ViewController* navParent_ = nullptr;  // not retained
  bool showSort_ = false;
  bool showPlaylist_ = false;
  int curPlaylistIndex_ = 0;
  std::shared_ptr<MediaItem> playing_;  // the item handed to the player last
  // The directory this screen's list showed last: another library screen
  // (the subtitle picker) may have moved the shared scan elsewhere since.
  std::string listDirectory_;

  std::unique_ptr<PlaylistPanel> playlist_;
  std::shared_ptr<VideoListViewController_IP> videoListViewController_;
  std::map<int, std::shared_ptr<ui::ViewController>> pages_;
  std::shared_ptr<ui::ViewController> folderListViewController_, fileDetailViewController_;
  std::shared_ptr<ui::ViewController> videoDisplayViewController_;  // a PlayerScreen

  // Layout outlets.
  std::shared_ptr<ui::View> contentView_, sortView_, playlistView_, inputView_;
  std::shared_ptr<ui::NavigationBar> customNavBar_;
  std::shared_ptr<ui::NavigationItem> navItem_;
  std::shared_ptr<ui::Toolbar> toolBar_;
  std::shared_ptr<ui::Button> btnHome_, btnSortName_, btnSortSize_, btnSortExt_, btnSortDate_, btnDone_;
  std::shared_ptr<ui::Label> lbUpdate_, lbSort_, lbPlaylist_, inputTitle_;
  std::shared_ptr<ui::TableView> tbPlaylist_;
  std::shared_ptr<ui::TextField> inputBox_;
  std::shared_ptr<ui::ActivityIndicatorView> loadingView_;
  std::shared_ptr<ui::BarButtonItem> btnOrder_, btnRefresh_, btnPlaylist_, btnNewFolder_, btnAddToPlaylist_;

  // Made in code.
  std::shared_ptr<ui::ImageView> background_;
  std::shared_ptr<ui::Button> btnBackOrigin_, btnEditOrigin_, btnSelectOrigin_, btnMoveOrigin_, btnDeleteOrigin_;
  std::shared_ptr<ui::BarButtonItem> btnBack_, btnEdit_, btnSelect_, btnMove_, btnDelete_, btnReset_;
  std::shared_ptr<ui::ActionSheet> actionSheet_;
};
