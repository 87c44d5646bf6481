/*
 * Drives the library screen. It shows one page at a time in contentView_: the file list, made
 * lazily, or a Wifi, Settings or Stream page made through LibraryScreens hooks and cached by
 * index. It also runs a toolbar that swaps between browse and edit items, sort and playlist panels
 * that slide by a fixed offset, and a new-folder input box. Items picked from the list or the
 * playlist go to startPlayMedia, which presents the player modally; playEnded saves the played
 * record, dismisses the player and moves on through the playlist or to the next video. In
 * loadFileMode_ a picked file is handed to subtitleParent_ as a subtitle instead of being played,
 * and the editing controls are hidden. Directory state is shared through curDirectoryPath,
 * parentDirectoryPath and DataHelper's media factory.
 */
#include "library/StartViewController_IP.h"

#include <ctime>
#include <functional>

#include "app/AppConfig.h"
#include "app/BarIconButton.h"
#include "app/DataHelper.h"
#include "app/FileBrowserState.h"
#include "app/PlayerScreen.h"
#include "app/TiledImageView.h"
#include "library/LibraryScreens.h"
#include "media/MediaFactory.h"
#include "media/MediaItem.h"
#include "library/PlaylistPanel.h"
#include "app/SubtitleFileParent.h"
#include "library/VideoListViewController_IP.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileManager.h"
#include "platform/base/Format.h"
#include "platform/base/Path.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

namespace {

std::string localized(const std::string& key) { return base::Bundle::main().localizedString(key); }

// Strips every trailing slash but keeps a lone root slash, so "/a/b//" becomes "/a/b" and "/"
// stays "/". Paths written with and without a final slash then compare equal.
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool atHomeDirectory() {
  // Both sides are normalised first, so a home of "/home/" matches a current directory of "/home".
  return withoutTrailingSlash(DataHelper::getHomeDirectory()) == withoutTrailingSlash(curDirectoryPath);
}

// The navigation title a page index shows; empty for the file list, whose
// title follows the directory.
const char* pageTitleKey(int index) {
  // showPage only asks for the title of non-file pages, so the empty default is never passed to
  // localized from there.
  switch (index) {
    case StartViewController_IP::kPageWifi:
      return "BtnWifi";
    case StartViewController_IP::kPageSettings:
      return "BtnSetting";
    case StartViewController_IP::kPageStream:
      return "BtnStream";
    default:
      return "";
  }
}

// These three are the pages built through LibraryScreens hooks and cached in pages_. The file list
// is kept apart in videoListViewController_.
bool isHostedPage(int index) {
  return index == StartViewController_IP::kPageWifi || index == StartViewController_IP::kPageSettings ||
         index == StartViewController_IP::kPageStream;
}

// The toolbar's action sheets, told apart by their tags.
constexpr int kSheetDelete = 0;
// The tag is read back in actionSheet_clickedButtonAtIndex to decide between removing the
// selection and adding it to the playlist.
constexpr int kSheetAddToPlaylist = 1;

// Tells its owner when the area it fills changes size (a window resize or
// a turn), so the pages are sized and laid out again.
class SizeWatcher : public ui::View {
 public:
  // It takes no touches, so the views under it keep receiving them. It resizes with its parent,
  // which is what lets it notice size changes.
  explicit SizeWatcher(std::function<void()> changed) : changed_(std::move(changed)) {
    setUserInteractionEnabled(false);
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  }
  // Only a real size change does anything. laidOut_ starts at zero, so the first layout only
  // records its size: laid out at 320x460 it records that and calls nothing; turned to 480x300 it
  // then calls changed_.
  void layoutSubviews() override {
    if (bounds().size == laidOut_) return;
    const bool first = laidOut_ == ui::Size{0, 0};
    laidOut_ = bounds().size;
    if (!first && changed_) changed_();
  }

 private:
  std::function<void()> changed_;
  ui::Size laidOut_{0, 0};
};

// kPanelShift is how far the sort and playlist panels slide between their open and closed spots.
// kPanelSeconds is the length of that slide.
constexpr double kPanelShift = 320;
constexpr double kPanelSeconds = 0.3;

}  // namespace

// The playlist's pick callback stores the tapped row as the current playlist index before playing
// it, so playEnded continues from the row after it. A row with no entry changes the index but
// plays nothing.
StartViewController_IP::StartViewController_IP()
    : ui::ViewController("StartViewController_IP"), playlist_(std::make_unique<PlaylistPanel>([this](int row) {
        curPlaylistIndex_ = row;
        if (auto entry = playlist_->entryAt(row)) startPlayMedia(entry);
      })) {
  // Outlets and actions are registered by name here so the layout can bind its views and buttons
  // to these members and handlers.
  declareOutlets();
  declareActions();
}

// The sub-screens, the player, the action sheet and the playlist table were given this controller
// as delegate or data source, so they are cleared here before it goes away.
StartViewController_IP::~StartViewController_IP() {
  if (videoListViewController_) {
    videoListViewController_->setParentDel(nullptr);
    videoListViewController_->setVideoControllerDelegate(nullptr);
  }
  if (PlayerScreen* player = PlayerScreen::of(videoDisplayViewController_.get())) player->setVideoDelegate(nullptr);
  if (actionSheet_) actionSheet_->setDelegate(nullptr);
  if (tbPlaylist_) {
    tbPlaylist_->setDataSource(nullptr);
    tbPlaylist_->setDelegate(nullptr);
  }
}

void StartViewController_IP::declareOutlets() {
  outlet("contentView", contentView_);
  outlet("customNavBar", customNavBar_);
  outlet("navItem", navItem_);
  outlet("toolBar", toolBar_);
  outlet("btnHome", btnHome_);
  outlet("btnOrder", btnOrder_);
  outlet("btnRefresh", btnRefresh_);
  outlet("btnPlaylist", btnPlaylist_);
  outlet("btnNewFolder", btnNewFolder_);
  outlet("btnAddToPlaylist", btnAddToPlaylist_);
  outlet("loadingView", loadingView_);
  outlet("lbUpdate", lbUpdate_);
  outlet("sortView", sortView_);
  outlet("btnSortName", btnSortName_);
  outlet("btnSortSize", btnSortSize_);
  outlet("btnSortExt", btnSortExt_);
  outlet("btnSortDate", btnSortDate_);
  outlet("lbSort", lbSort_);
  outlet("playlistView", playlistView_);
  outlet("lbPlaylist", lbPlaylist_);
  outlet("tbPlaylist", tbPlaylist_);
  outlet("inputView", inputView_);
  outlet("inputTitle", inputTitle_);
  outlet("inputBox", inputBox_);
  outlet("btnDone", btnDone_);
}

void StartViewController_IP::declareActions() {
  // Control actions receive the sender and the event; the bar item actions registered below
  // receive only the item.
  action("btnHomeClick:", [this](ui::Control* s, ui::Event*) { btnHomeClick(s); });
  action("btnOrderNameClick:", [this](ui::Control* s, ui::Event*) { btnOrderNameClick(s); });
  action("btnOrderSizeClick:", [this](ui::Control* s, ui::Event*) { btnOrderSizeClick(s); });
  action("btnOrderExtClick:", [this](ui::Control* s, ui::Event*) { btnOrderExtClick(s); });
  action("btnOrderDateClick:", [this](ui::Control* s, ui::Event*) { btnOrderDateClick(s); });
  action("btnInputDoneClick:", [this](ui::Control* s, ui::Event*) { btnInputDoneClick(s); });
  itemAction("btnRefreshClick:", [this](ui::BarButtonItem* s) { btnRefreshClick(s); });
  itemAction("btnOrderClick:", [this](ui::BarButtonItem* s) { btnOrderClick(s); });
  itemAction("btnPlaylistClick:", [this](ui::BarButtonItem* s) { btnPlaylistClick(s); });
  itemAction("btnAddToPlaylistClick:", [this](ui::BarButtonItem* s) { btnAddToPlaylistClick(s); });
  itemAction("btnFolderClick:", [this](ui::BarButtonItem* s) { btnFolderClick(s); });
}

// ---- sub-screens ----

VideoListViewController_IP* StartViewController_IP::videoListViewController() {
  // Made only once contentView_ is bound, so before the view loads this returns null. On creation
  // the list is wired back to this controller, sized to the content area and set to resize with
  // it.
  if (!videoListViewController_ && contentView_) {
    videoListViewController_ = std::make_shared<VideoListViewController_IP>();
    videoListViewController_->setVideoControllerDelegate(this);
    videoListViewController_->setParentDel(this);
    const ui::Size size = contentSize();
    videoListViewController_->adjustFrameSize(size.width, size.height);
    videoListViewController_->view()->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                                          ui::ViewAutoresizingFlexibleHeight);
    contentView_->addSubview(videoListViewController_->view());
  }
  return videoListViewController_.get();
}

// Looks up a page without creating one, for callers that should act only on a page already shown.
ui::ViewController* StartViewController_IP::existingPage(int index) const {
  const auto it = pages_.find(index);
  return it == pages_.end() ? nullptr : it->second.get();
}

// Creates a page the first time its index is asked for. It returns null when no page is registered
// for the index, contentView_ is not bound or the factory yields nothing; such failures are not
// cached, so a later call tries again.
ui::ViewController* StartViewController_IP::pageViewController(int index) {
  if (ui::ViewController* made = existingPage(index)) return made;
  const LibraryScreens::Page* page = LibraryScreens::page(index);
  if (!page || !contentView_) return nullptr;
  std::shared_ptr<ui::ViewController> screen = page->make(*this);
  if (!screen) return nullptr;
  pages_[index] = screen;
  if (page->adjustFrameSize) page->adjustFrameSize(*screen, contentSize());
  contentView_->addSubview(screen->view());
  return screen.get();
}

// The folder picker is only presented modally and is never added to contentView_. It is made once,
// and only when a picker is registered.
ui::ViewController* StartViewController_IP::folderListViewController() {
  if (!folderListViewController_) {
    if (const auto* picker = LibraryScreens::folderPicker()) folderListViewController_ = picker->make(*this);
  }
  return folderListViewController_.get();
}

// Made once through the registered detail hooks and presented modally from showDetailForItem.
ui::ViewController* StartViewController_IP::fileDetailViewController() {
  if (!fileDetailViewController_) {
    if (const auto* details = LibraryScreens::detailScreen()) fileDetailViewController_ = details->make(*this);
  }
  return fileDetailViewController_.get();
}

// The player controller is made on first use and wired to report play events back here.
// PlayerScreen::of gives null when the made controller is not a player screen.
PlayerScreen* StartViewController_IP::videoDisplayViewController() {
  if (!videoDisplayViewController_) {
    videoDisplayViewController_ = PlayerScreen::make();
    if (PlayerScreen* player = PlayerScreen::of(videoDisplayViewController_.get())) player->setVideoDelegate(this);
  }
  return PlayerScreen::of(videoDisplayViewController_.get());
}

// Zero before contentView_ is bound, so screens sized that early get an empty frame.
ui::Size StartViewController_IP::contentSize() const {
  return contentView_ ? contentView_->bounds().size : ui::Size{0, 0};
}

// ---- view life ----

void StartViewController_IP::viewDidLoad() {
  ui::View& root = *view();
  if (customNavBar_)
    customNavBar_->setBackgroundImage_forBarMetrics(ui::Image::imageNamed("topbar.png"), ui::BarMetrics::Default);
  if (contentView_) contentView_->setBackgroundColor(ui::Color::clearColor());
  root.setBackgroundColor(ui::Color::clearColor());
  // Repeated at its own size, as behind the menu: stretched, the small
  // tile would become one big blurred diamond.
  background_ = std::make_shared<TiledImageView>(root.bounds());
  background_->setImage(ui::Image::imageNamed("Background0.png"));
  background_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  // Index 0 puts the tiled background behind every other view of the root.
  root.insertSubview_atIndex(background_, 0);

  // The watcher copies contentView_'s frame and sits just above the background. It therefore
  // resizes along with the content area and repositions the pages and the input box on every later
  // size change.
  if (contentView_) {
    auto watcher = std::make_shared<SizeWatcher>([this] {
      positionAll();
      updateInputViewPosition();
    });
    watcher->setFrame(contentView_->frame());
    // Inserting it at index 1 keeps it below the content, and it takes no touches.
    root.insertSubview_atIndex(watcher, 1);
  }
  if (btnDone_) btnDone_->setTitle_forState(localized("BtnDone"), ui::ControlStateNormal);
  // No time to show before the first refresh.
  if (lbUpdate_ && lbUpdate_->text().empty()) lbUpdate_->setAlpha(0);
  setUpBackButton();
  setUpEditItems();
  setUpPanels();
  // Picking a subtitle file offers no editing, refreshing or home button, so those controls are
  // removed.
  if (loadFileMode_) {
    if (toolBar_) toolBar_->setHidden(true);
    if (lbUpdate_) lbUpdate_->setHidden(true);
    if (btnHome_) btnHome_->setHidden(true);
    if (navItem_) navItem_->setRightBarButtonItem(nullptr);
  } else if (navItem_) {
    navItem_->setRightBarButtonItem(btnEdit_);
  }
}

// Its title is also its state: while it reads the localized "BtnBack" a tap leaves the screen, and
// while it names a folder a tap goes up one level (see btnBackClick).
void StartViewController_IP::setUpBackButton() {
  btnBackOrigin_ = std::make_shared<ui::Button>(ui::Rect(0, 0, 85, 34));
  btnBackOrigin_->setBackgroundImage_forState(ui::Image::imageNamed("btnback.png"), ui::ControlStateNormal);
  btnBackOrigin_->setTitle_forState(localized("BtnBack"), ui::ControlStateNormal);
  btnBackOrigin_->setTitleColor_forState(ui::Color::lightGrayColor(), ui::ControlStateNormal);
  btnBackOrigin_->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
  btnBackOrigin_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Center);
  btnBackOrigin_->setTitleEdgeInsets({2, 10, 0, 2});
  btnBackOrigin_->setShowsTouchWhenHighlighted(true);
  btnBackOrigin_->addTarget_action_forControlEvents(
      this, [this](ui::Control* s, ui::Event*) { btnBackClick(s); }, ui::ControlEventTouchUpInside);
  btnBack_ = ui::BarButtonItem::initWithCustomView(btnBackOrigin_);
  if (navItem_) navItem_->setLeftBarButtonItem(btnBack_);
}

std::shared_ptr<ui::Button> StartViewController_IP::makeBarButton(const std::string& image,
                                                                  void (StartViewController_IP::*click)(ui::Control*)) {
  // The member pointer is bound to this controller, so each icon button calls its handler here.
  return makeBarIconButton(ui::Image::imageNamed(image), [this, click](ui::Control* s) { (this->*click)(s); });
}

void StartViewController_IP::setUpEditItems() {
  // The edit-mode items are made once and swapped onto the toolbar by setEditingToolbar. btnReset_
  // is shown only on the settings page.
  btnEditOrigin_ = makeBarButton("edit.png", &StartViewController_IP::btnEditClick);
  btnSelectOrigin_ = makeBarButton("unchecked.png", &StartViewController_IP::btnSelectClick);
  btnMoveOrigin_ = makeBarButton("movefolder.png", &StartViewController_IP::btnMoveClick);
  btnDeleteOrigin_ = makeBarButton("remove.png", &StartViewController_IP::btnDeleteClick);
  btnEdit_ = ui::BarButtonItem::initWithCustomView(btnEditOrigin_);
  btnEdit_->setTitle(localized("BtnEdit"));
  btnSelect_ = ui::BarButtonItem::initWithCustomView(btnSelectOrigin_);
  btnMove_ = ui::BarButtonItem::initWithCustomView(btnMoveOrigin_);
  btnDelete_ = ui::BarButtonItem::initWithCustomView(btnDeleteOrigin_);
  btnReset_ = ui::BarButtonItem::initWithCustomView(makeBarButton("reset.png", &StartViewController_IP::btnResetClick));
  // The layout's picture items get the same touch target and pressed glow.
  for (const auto& item : {btnOrder_, btnRefresh_, btnPlaylist_, btnNewFolder_, btnAddToPlaylist_}) {
    if (!item || !item->image()) continue;
    ui::BarButtonItem* raw = item.get();
    item->setCustomView(makeBarIconButton(item->image(), [raw](ui::Control*) { raw->sendAction(); }));
  }
  // The same items are set again after their custom views have been replaced.
  if (toolBar_) toolBar_->setItems(toolBar_->items());
}

void StartViewController_IP::setUpPanels() {
  const std::pair<ui::Button*, const char*> sortButtons[] = {{btnSortName_.get(), "BtnSortName"},
                                                             {btnSortExt_.get(), "BtnSortExt"},
                                                             {btnSortSize_.get(), "BtnSortSize"},
                                                             {btnSortDate_.get(), "BtnSortDate"}};
  // Buttons whose outlet is unbound are skipped, so the loop is safe to run with a partial layout.
  for (const auto& [button, key] : sortButtons)
    if (button) button->setTitle_forState(localized(key), ui::ControlStateNormal);
  if (lbSort_) lbSort_->setText(localized("TxtSort"));
  if (lbPlaylist_) lbPlaylist_->setText(localized("TxtPlayList"));
  if (inputBox_) inputBox_->setSecureTextEntry(false);
  playlist_->attach(tbPlaylist_.get());
  // Playback through the playlist starts over at row 0 whenever the view loads.
  curPlaylistIndex_ = 0;
  // The button of the stored sort type is highlighted, so the panel matches the order the list
  // uses.
  highlightSortButton(DataHelper::getSortType());
}

void StartViewController_IP::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Clears any spinner left by an earlier refresh and re-enables the refresh button before the
  // page is shown.
  stopLoading();
  positionAll();
  toggleController();
}

void StartViewController_IP::toggleController() {
  // Does nothing before the view loads. An index that is neither the file list nor a hosted page
  // leaves the display as it was.
  if (!isViewLoaded()) return;
  const int index = curViewIndex_;
  if (index != kPageFiles && !isHostedPage(index)) return;  // no page of that index
  // Restores the back button and the edit title, which the player or edit mode may have changed.
  if (navItem_) navItem_->setLeftBarButtonItem(btnBack_);
  if (btnEdit_) btnEdit_->setTitle(localized("BtnEdit"));
  showPage(index);
}

void StartViewController_IP::hidePagesExcept(int index) {
  // The hosted pages are made on any page's first display, so each page
  // shows over a known set.
  for (int page : {kPageWifi, kPageSettings, kPageStream}) {
    // Calling pageViewController here creates all three hosted pages on the first display of any
    // page. Pages that cannot be made are skipped.
    ui::ViewController* screen = pageViewController(page);
    if (screen && page != index) screen->view()->setHidden(true);
  }
  // The file list is hidden only when it already exists; this method never creates it.
  if (index != kPageFiles && videoListViewController_) videoListViewController_->view()->setHidden(true);
}

void StartViewController_IP::showPage(int index) {
  hidePagesExcept(index);
  const bool files = index == kPageFiles;
  if (files) {
    VideoListViewController_IP* list = videoListViewController();
    if (list) {
      // Re-adding and bringing the view to the front puts the shown page above every other page in
      // contentView_.
      contentView_->addSubview(list->view());
      list->view()->setHidden(false);
      contentView_->bringSubviewToFront(list->view().get());
      list->doPosition();
    }
  } else if (ui::ViewController* page = pageViewController(index)) {
    contentView_->addSubview(page->view());
    page->view()->setHidden(false);
    contentView_->bringSubviewToFront(page->view().get());
  }
  if (navItem_) {
    // The file list's title follows the directory and is set in updateBackBtnText, so only other
    // pages get a fixed title here.
    if (!files) navItem_->setTitle(localized(pageTitleKey(index)));
    // The right button is edit on the file list (none in loadFileMode_), reset on settings, and
    // nothing on the other pages.
    if (files)
      navItem_->setRightBarButtonItem(loadFileMode_ ? nullptr : btnEdit_);
    else
      navItem_->setRightBarButtonItem(index == kPageSettings ? btnReset_ : nullptr);
  }
  // The toolbar and the update label appear only on the file list outside loadFileMode_.
  const bool bars = files && !loadFileMode_;
  if (toolBar_) toolBar_->setHidden(!bars);
  if (lbUpdate_) lbUpdate_->setHidden(!bars);
  if (files && videoListViewController_) refreshList(*videoListViewController_);
}

// listDirectory_ is empty until updateBackBtnText has run, so no takeover happens before the list
// has shown a directory.
void StartViewController_IP::refreshList(VideoListViewController_IP& list) {
  MediaFactory* library = DataHelper::getMediaFactory();
  if (library && library->mfDel() != &list && !listDirectory_.empty()) {
    // Another list took the library over (the subtitle picker): its scan
    // filled the rows this list shares, so this list takes the library
    // back and rescans its own directory.
    library->setMfDel(&list);
    list.reloadMediaDataWithDirectory(listDirectory_);
    return;
  }
  // disableRefresh_ is set by playEnded and cleared by the refresh button, so coming back from the
  // player does not rescan the directory.
  if (!disableRefresh_) DataHelper::refreshCurrentDirectory();
}

void StartViewController_IP::positionAll() {
  if (!isViewLoaded()) return;
  // The home button is hidden first and shown again only on the file list outside loadFileMode_.
  if (btnHome_) btnHome_->setHidden(true);
  const ui::Size size = contentSize();
  if (curViewIndex_ == kPageFiles) {
    if (btnHome_) btnHome_->setHidden(loadFileMode_);
    // The file list is created here if needed and resized to the content area.
    if (VideoListViewController_IP* list = videoListViewController()) list->adjustFrameSize(size.width, size.height);
  } else if (isHostedPage(curViewIndex_)) {
    // Hosted pages are only resized and reloaded when they already exist; positioning never
    // creates one.
    ui::ViewController* page = existingPage(curViewIndex_);
    const LibraryScreens::Page* hooks = LibraryScreens::page(curViewIndex_);
    if (page && hooks && hooks->adjustFrameSize) hooks->adjustFrameSize(*page, size);
    if (page && hooks && hooks->reloadInterFace) hooks->reloadInterFace(*page);
  }
}

void StartViewController_IP::didRotateFromInterfaceOrientation(ui::InterfaceOrientation) {
  // Handles a turn the same way the size watcher handles a resize.
  positionAll();
  updateInputViewPosition();
}

// ---- navigation ----

void StartViewController_IP::updateBackBtnText(const std::string& text) {
  if (!btnBackOrigin_) return;
  // Records the directory this list shows, which refreshList uses to rescan it after another list
  // took the library over.
  listDirectory_ = curDirectoryPath;
  // The title is the plain back label only at home. Anywhere else it shows the given text, which
  // makes the next back tap go up a folder.
  const std::string title = atHomeDirectory() ? localized("BtnBack") : text;
  btnBackOrigin_->setTitle_forState(title, ui::ControlStateNormal);
  if (curViewIndex_ == kPageFiles && navItem_) {
    // The navigation title is the directory's last component, so "/docs/movies/" shows "movies".
    // It is set only while the file list is the current page.
    navItem_->setTitle(base::path::lastPathComponent(withoutTrailingSlash(curDirectoryPath)));
  }
}

void StartViewController_IP::showBackBtn(bool show) {
  if (btnBackOrigin_) btnBackOrigin_->setHidden(!show);
}

ui::Toolbar* StartViewController_IP::hostToolBar() {
  // Null when the toolbar is hidden, such as on a hosted page or in loadFileMode_.
  return toolBar_ && !toolBar_->isHidden() ? toolBar_.get() : nullptr;
}

void StartViewController_IP::closePanels() {
  if (inputBox_) inputBox_->resignFirstResponder();
  if (inputView_) inputView_->setHidden(true);
  // The playlist panel is faded rather than moved, and btnPlaylistClick makes it opaque again.
  // Clearing both flags makes the next toggle open each panel.
  if (playlistView_) playlistView_->setAlpha(0);
  showPlaylist_ = false;
  showSort_ = false;
  if (sortView_) sortView_->setHidden(true);
}

// Steps in order: go up a folder when the title names one; let the settings page close its own
// sub-screen (the hook returns true when it did); leave edit mode; close the panels; then leave
// the screen.
void StartViewController_IP::btnBackClick(ui::Control*) {
  if (!btnBackOrigin_) return;
  if (btnBackOrigin_->titleForState(ui::ControlStateNormal) != localized("BtnBack")) {
    // The title names the folder above: go up one level.
    if (videoListViewController_) videoListViewController_->reloadMediaDataWithDirectory(parentDirectoryPath);
    return;
  }
  if (curViewIndex_ == kPageSettings) {
    ui::ViewController* page = existingPage(kPageSettings);
    const LibraryScreens::Page* hooks = LibraryScreens::page(kPageSettings);
    if (page && hooks && hooks->closeSubScreen && hooks->closeSubScreen(*page)) return;
  }
  if (videoListViewController_ && videoListViewController_->checkMode()) {
    videoListViewController_->setEditMode(false);
    btnEditOrigin_->setImage_forState(ui::Image::imageNamed("edit.png"), ui::ControlStateNormal);
    setEditingToolbar(false);
  }
  closePanels();
  if (loadFileMode_) {
    // In loadFileMode_ this screen was presented modally, so it is dismissed; otherwise it is
    // popped from the navigation stack.
    if (ui::ViewController* presenter = presentingViewController()) presenter->dismissModalViewControllerAnimated(true);
  } else if (ui::NavigationController* nav = navigationController()) {
    nav->popViewControllerAnimated(true);
  }
}

void StartViewController_IP::btnHomeClick(ui::Control*) {
  // Resets the back title so that, should the screen show again, its first back tap leaves instead
  // of going up a folder.
  if (btnBackOrigin_) btnBackOrigin_->setTitle_forState(localized("BtnBack"), ui::ControlStateNormal);
  closePanels();
  if (ui::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void StartViewController_IP::btnRefreshClick(ui::BarButtonItem*) {
  // A disabled refresh button means a load is already running, so the tap is ignored.
  if (btnRefresh_ && !btnRefresh_->isEnabled()) return;
  disableRefresh_ = false;
  // The spinner starts on every page, but only the file list rescans and stamps the update time.
  // The button stays disabled until stopLoading runs.
  startLoading();
  if (curViewIndex_ == kPageFiles) {
    DataHelper::refreshCurrentDirectory();
    setUpdateLabel();
  }
}

void StartViewController_IP::setRefreshEnabled(bool enabled) {
  if (!btnRefresh_) return;
  btnRefresh_->setEnabled(enabled);
  // The custom icon button handles taps itself, so it is disabled as well as the bar item.
  if (auto* button = dynamic_cast<ui::Button*>(btnRefresh_->customView().get())) button->setEnabled(enabled);
}

void StartViewController_IP::startLoading() {
  setRefreshEnabled(false);
  if (loadingView_) {
    loadingView_->setHidden(false);
    loadingView_->startAnimating();
  }
}

void StartViewController_IP::stopLoading() {
  setRefreshEnabled(true);
  if (loadingView_) {
    loadingView_->setHidden(true);
    loadingView_->stopAnimating();
  }
}

void StartViewController_IP::setUpdateLabel() {
  if (!lbUpdate_) return;
  char stamp[80];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // strftime returns 0 when the text does not fit, and the label then gets an empty time. The
  // format is year-month-day-hour:minute:second.
  if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H:%M:%S", &local) == 0) stamp[0] = '\0';
  ui::Label* label = lbUpdate_.get();
  const std::string text = base::stringWithFormat("%@: %@", localized("TxtUpdate"), std::string(stamp));
  // Fades the label out over half a second, changes its text once it is invisible, then fades it
  // back in over another half second.
  ui::View::animateWithDuration_animations_completion(
      0.5, [label] { label->setAlpha(0); },
      [label, text](bool) {
        label->setText(text);
        ui::View::animateWithDuration_animations(0.5, [label] { label->setAlpha(1); });
      });
}

void StartViewController_IP::reloadMedia() {
  // Reloads the list with no directory given; startPlayMedia does this when a listed file has
  // vanished.
  if (videoListViewController_) videoListViewController_->reloadMediaDataWithDirectory(std::nullopt);
}

// ---- playing ----

void StartViewController_IP::presentModal(const std::shared_ptr<ui::ViewController>& screen) {
  // Presented over the whole navigation stack when there is one.
  if (ui::NavigationController* nav = navigationController())
    nav->presentModalViewController_animated(screen, false);
  else
    presentModalViewController_animated(screen, false);
}

void StartViewController_IP::startPlayMedia(const std::shared_ptr<MediaItem>& item) {
  if (!item || !item->mediaPath()) return;
  // When picking a subtitle, the path goes to the subtitle parent, which is told the pick is done,
  // and this picker is dismissed. Nothing is played, and without a subtitle parent the pick is
  // ignored.
  if (loadFileMode_) {
    if (!subtitleParent_) return;
    subtitleParent_->setExternalSubtitle(*item->mediaPath());
    subtitleParent_->loadSubtitleFileFinished();
    if (ui::ViewController* presenter = presentingViewController()) presenter->dismissModalViewControllerAnimated(true);
    return;
  }
  // A file gone from disk reloads the list instead of playing, so the stale row can drop out.
  if (!base::FileManager::defaultManager().fileExists(*item->mediaPath())) {
    reloadMedia();
    return;
  }
  PlayerScreen* player = videoDisplayViewController();
  if (!player) return;  // no player screen registered
  ui::Application& app = ui::Application::sharedApplication();
  app.setStatusBarHidden(true);
  app.setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent);
  // Kept so savePlayedRecord can write the played item and its position once playback ends.
  playing_ = item;
  presentModal(videoDisplayViewController_);
  // Playback starts after the player is presented.
  player->StartPlayvideoUsingTimer(item);
}

void StartViewController_IP::savePlayedRecord() {
  MediaFactory* library = DataHelper::getMediaFactory();
  if (!library) return;
  // Moving playing_ out clears it, so each play is saved once.
  std::shared_ptr<MediaItem> played = std::move(playing_);
  MediaFactory::ItemList& rows = library->usedMediaItems();
  bool listed = false;
  if (played && played->mediaPath()) {
    // A rescan while the player was up made new rows: the played item,
    // which holds the position, takes the place of its row.
    for (auto& row : rows) {
      if (row && row->mediaPath() == played->mediaPath()) {
        row = played;
        listed = true;
      }
    }
  }
  if (played && played->mediaPath() && !listed) {
    // Played from another folder (the playlist): its record is written too.
    rows.push_back(played);
    library->saveMediaInfos();
    rows.pop_back();
    return;
  }
  library->saveMediaInfos();
}

void StartViewController_IP::playEnded(bool finished) {
  savePlayedRecord();
  // Keeps the list from rescanning when it shows again after the player.
  disableRefresh_ = true;
  if (videoDisplayViewController_ && videoDisplayViewController_->presentingViewController())
    videoDisplayViewController_->presentingViewController()->dismissModalViewControllerAnimated(false);
  if (finished) {
    const int count = static_cast<int>(playList().size());
    // Advances only when a next row exists: with 3 entries and index 1 it plays row 2, while at
    // index 2 it falls through to consecutive play. A negative index restarts at row 0.
    if (count > 0 && curPlaylistIndex_ < count - 1) {
      curPlaylistIndex_ = std::max(0, curPlaylistIndex_ + 1);
      if (auto entry = playlist_->entryAt(curPlaylistIndex_)) {
        startPlayMedia(entry);
        return;
      }
    }
    // Reached when playback finished and the playlist had no next entry to play.
    if (DataHelper::useConsecutive() && videoListViewController_) videoListViewController_->playNextVideo();
  }
  // Reached when playback did not finish or nothing further was played.
  positionAll();
}

void StartViewController_IP::showDetailForItem(const std::shared_ptr<MediaItem>& item) {
  ui::ViewController* details = fileDetailViewController();
  const LibraryScreens::DetailScreen* hooks = LibraryScreens::detailScreen();
  if (!details || !hooks || !item) return;
  // The item is set before presenting and parsed after, so the screen is already up when parseData
  // runs.
  if (hooks->setCurMedia) hooks->setCurMedia(*details, item);
  presentModal(fileDetailViewController_);
  if (hooks->parseData) hooks->parseData(*details);
}

void StartViewController_IP::updateMediaItem(const std::shared_ptr<MediaItem>& item) {
  if (!item) return;
  if (videoListViewController_) {
    // Rows are matched by item name, and every row with that name is replaced before the whole
    // library is saved.
    for (auto& row : videoListViewController_->listItems())
      if (row && row->itemName() == item->itemName()) row = item;
  }
  DataHelper::saveAllMedia();
}

void StartViewController_IP::moveFinished() {
  // Dismisses the modal screen shown over this one, then rescans so moved files leave the list.
  dismissModalViewControllerAnimated(false);
  DataHelper::refreshCurrentDirectory();
}

const std::vector<std::shared_ptr<MediaItem>>& StartViewController_IP::playList() const {
  return playlist_->playList();
}

// ---- edit toolbar ----

void StartViewController_IP::btnEditClick(ui::Control*) { switchEditMode(); }

void StartViewController_IP::switchEditMode() {
  VideoListViewController_IP* list = videoListViewController_.get();
  // Three cases: leave edit mode; stay out when there is no list or it has no rows; otherwise
  // enter edit mode. The icon changes inside the animation block.
  ui::View::beginAnimations_context("change edit icon", nullptr);
  if (list && list->checkMode()) {
    list->setEditMode(false);
    btnEditOrigin_->setImage_forState(ui::Image::imageNamed("edit.png"), ui::ControlStateNormal);
  } else if (!list || list->listItems().empty()) {
    // With nothing to edit the block is closed early and the browse items stay on the toolbar.
    ui::View::commitAnimations();
    setEditingToolbar(false);
    return;
  } else {
    list->setEditMode(true);
    btnEditOrigin_->setImage_forState(ui::Image::imageNamed("undo.png"), ui::ControlStateNormal);
  }
  ui::View::commitAnimations();
  // The toolbar follows the list's resulting mode rather than assuming the switch took.
  setEditingToolbar(list->checkMode());
}

void StartViewController_IP::setEditingToolbar(bool editing) {
  // The update label is hidden whenever the toolbar switches.
  if (lbUpdate_) lbUpdate_->setAlpha(0);
  if (!toolBar_) return;
  ui::Toolbar* bar = toolBar_.get();
  // The height is cut to a whole number, so a 44.5 high bar moves by 44 each way.
  const double h = static_cast<int>(bar->frame().height());
  const auto moveBy = [bar](double dy) {
    ui::Rect f = bar->frame();
    bar->setFrame(ui::Rect(f.x(), f.y() + dy, f.width(), f.height()));
  };
  ui::View::beginAnimations_context("switch toolbar1", nullptr);
  // The bar slides down by its own height, gets its new items, then slides back up by the same
  // amount, ending where it started.
  moveBy(h);
  ui::View::commitAnimations();
  auto flexible = ui::BarButtonItem::initWithBarButtonSystemItem_action(ui::BarButtonSystemItem::FlexibleSpace, {});
  if (editing)
    bar->setItems({btnSelect_, btnMove_, flexible, btnAddToPlaylist_, btnDelete_});
  else
    bar->setItems({btnOrder_, btnRefresh_, flexible, btnPlaylist_, btnNewFolder_});
  ui::View::beginAnimations_context("switch toolbar2", nullptr);
  moveBy(-h);
  ui::View::commitAnimations();
}

void StartViewController_IP::btnSelectClick(ui::Control*) {
  VideoListViewController_IP* list = videoListViewController_.get();
  if (!list) return;
  // The button image is not set here; it changes when the list reports the new selection back.
  list->selectAll(!list->allSelected());  // the button follows through listSelectionChanged
}

void StartViewController_IP::listSelectionChanged(bool all) {
  if (btnSelectOrigin_)
    btnSelectOrigin_->setImage_forState(ui::Image::imageNamed(all ? "checked.png" : "unchecked.png"),
                                        ui::ControlStateNormal);
}

void StartViewController_IP::btnMoveClick(ui::Control*) {
  VideoListViewController_IP* list = videoListViewController_.get();
  if (!list) return;
  // Nothing happens without a selection. The picker is given the selected paths before it is
  // presented.
  const std::vector<std::string> paths = list->getSelectedFilePath();
  if (paths.empty()) return;
  ui::ViewController* picker = folderListViewController();
  const LibraryScreens::FolderPicker* hooks = LibraryScreens::folderPicker();
  if (!picker || !hooks) return;
  if (hooks->setFilesToMove) hooks->setFilesToMove(*picker, paths);
  presentModal(folderListViewController_);
}

void StartViewController_IP::btnDeleteClick(ui::Control*) {
  VideoListViewController_IP* list = videoListViewController_.get();
  if (!list || list->getSelectedFilePath().empty()) return;
  // A selection that includes a private folder is refused with a message instead of opening the
  // delete sheet.
  if (list->hasSelectedPrivateFolder()) {
    list->showConfirmMessage(localized("TxtRemovePwd"));
    return;
  }
  showToolbarSheet(kSheetDelete, "MenuDelete");
}

void StartViewController_IP::btnAddToPlaylistClick(ui::BarButtonItem*) {
  VideoListViewController_IP* list = videoListViewController_.get();
  // Offers adding to the playlist only when something is selected.
  if (!list || list->getSelectedFilePath().empty()) return;
  showToolbarSheet(kSheetAddToPlaylist, "TxtAddToPlayList");
}

void StartViewController_IP::showToolbarSheet(int tag, const std::string& actionKey) {
  // The sheet has an empty title, a cancel button and one destructive button named by actionKey.
  // It is kept in actionSheet_ so the destructor can clear its delegate.
  actionSheet_ = ui::ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
      "", this, localized("MenuCancel"), localized(actionKey), {});
  actionSheet_->setTag(tag);
  actionSheet_->showFromToolbar(toolBar_.get());
}

void StartViewController_IP::actionSheet_clickedButtonAtIndex(ui::ActionSheet* sheet, int buttonIndex) {
  VideoListViewController_IP* list = videoListViewController_.get();
  // Only button index 0 acts; cancel and every other index do nothing.
  if (!sheet || !list || buttonIndex != 0) return;
  if (sheet->tag() == kSheetDelete) {
    // Checked again: the ticks may have changed while the sheet was up.
    if (list->hasSelectedPrivateFolder()) {
      list->showConfirmMessage(localized("TxtRemovePwd"));
      return;
    }
    list->removeSelected();
  } else if (sheet->tag() == kSheetAddToPlaylist) {
    // The playlist keeps only files with content and skips paths it already holds, so the same
    // selection can be added twice without duplicates.
    playlist_->addItems(list->getSelectedMediaItem());
  }
}

void StartViewController_IP::btnResetClick(ui::Control*) {
  ui::ViewController* page = existingPage(kPageSettings);
  const LibraryScreens::Page* hooks = LibraryScreens::page(kPageSettings);
  // Resets only a settings page that already exists.
  if (page && hooks && hooks->resetConfig) hooks->resetConfig(*page);
}

// ---- sort panel ----

ui::Button* StartViewController_IP::sortButton(int sortType) const {
  // Sort types run 0 name, 1 size, 2 extension, 3 date; any other value has no button.
  switch (sortType) {
    case 0:
      return btnSortName_.get();
    case 1:
      return btnSortSize_.get();
    case 2:
      return btnSortExt_.get();
    case 3:
      return btnSortDate_.get();
    default:
      return nullptr;
  }
}

void StartViewController_IP::highlightSortButton(int sortType) {
  // The chosen type's button gets the highlight background and the rest get none; an out-of-range
  // type leaves every button plain.
  for (int type = 0; type < 4; ++type) {
    if (ui::Button* button = sortButton(type))
      button->setBackgroundImage_forState(type == sortType ? ui::Image::imageNamed("btnbg.png") : nullptr,
                                          ui::ControlStateNormal);
  }
}

void StartViewController_IP::chooseSortType(int sortType) {
  highlightSortButton(sortType);
  // The type is stored before the rescan, so the rescan uses the new order.
  DataHelper::setSortType(sortType);
  DataHelper::refreshCurrentDirectory();
}

void StartViewController_IP::btnOrderClick(ui::BarButtonItem*) {
  if (!sortView_) return;
  // Opaque: the rows under "Sort by" would otherwise show through its buttons.
  sortView_->setAlpha(1);
  showSort_ = !showSort_;
  updateSortViewPosition();
}

void StartViewController_IP::updateSortViewPosition() {
  if (!sortView_) return;
  ui::View* panel = sortView_.get();
  // The panel rests left of the screen at a negative x. Opening moves it right only while x < 0,
  // and closing moves it left only while x > -1, so a repeated call in the same state does not
  // push it further: -320 opens to 0, and 0 closes to -320.
  panel->setHidden(false);
  const ui::Rect f = panel->frame();
  double x = f.x();
  if (showSort_ && x < 0)
    x += kPanelShift;
  else if (!showSort_ && x > -1)
    x -= kPanelShift;
  // On a pad the closed panel is also hidden once its slide has finished.
  const bool hideWhenClosed = AppConfig::isPad() && !showSort_;
  ui::View::animateWithDuration_animations_completion(
      kPanelSeconds, [panel, f, x] { panel->setFrame(ui::Rect(x, f.y(), f.width(), f.height())); },
      [panel, hideWhenClosed](bool) {
        if (hideWhenClosed) panel->setHidden(true);
      });
}

// ---- playlist panel ----

void StartViewController_IP::btnPlaylistClick(ui::BarButtonItem*) {
  if (!playlistView_) return;
  // Undoes the fade that closePanels applies.
  playlistView_->setAlpha(1);
  showPlaylist_ = !showPlaylist_;
  updatePlaylistViewPosition();
}

void StartViewController_IP::updatePlaylistViewPosition() {
  if (!playlistView_) return;
  ui::View* panel = playlistView_.get();
  panel->setHidden(false);
  // The panel rests at or past the right edge W. Opening moves it left only while x >= W, and
  // closing moves it right only while x < W: with W = 320, 320 opens to 0 and 0 closes back to
  // 320. It is never hidden after closing.
  const double W = view()->bounds().width();
  const ui::Rect f = panel->frame();
  double x = f.x();
  if (showPlaylist_ && x >= W)
    x -= kPanelShift;
  else if (!showPlaylist_ && x < W)
    x += kPanelShift;
  ui::View::animateWithDuration_animations(
      kPanelSeconds, [panel, f, x] { panel->setFrame(ui::Rect(x, f.y(), f.width(), f.height())); });
}

// ---- new folder ----

bool StartViewController_IP::isAcceptableFolderName(const std::string& name) {
  return VideoListViewController_IP::isAcceptableNewName(name);
}

void StartViewController_IP::btnFolderClick(ui::BarButtonItem*) {
  // The playlist panel is hidden without clearing showPlaylist_; updatePlaylistViewPosition shows
  // it again.
  if (playlistView_) playlistView_->setHidden(true);
  showInputBox(localized("TxtFolderName"));
}

void StartViewController_IP::showInputBox(const std::string& text) {
  if (!inputView_) return;
  inputView_->setHidden(false);
  if (inputTitle_) inputTitle_->setText(text);
  if (inputBox_) {
    // Starts empty and takes focus so the keyboard comes up before the box is positioned above it.
    inputBox_->setText("");
    inputBox_->becomeFirstResponder();
  }
  updateInputViewPosition();
}

void StartViewController_IP::updateInputViewPosition() {
  if (!inputView_) return;
  const ui::InterfaceOrientation o = ui::Application::sharedApplication().statusBarOrientation();
  const bool landscape = o == ui::InterfaceOrientation::LandscapeLeft || o == ui::InterfaceOrientation::LandscapeRight;
  const bool pad = AppConfig::isPad();
  // Uses fixed keyboard heights of 162 landscape or 216 portrait, plus 30, and fixed screen
  // heights per device. A phone in portrait puts the box at 480 - (246 + 96) = 138.
  const double keyboard = (landscape ? 162 : 216) + 30;
  const double screen = pad ? (landscape ? 768 : 1024) : (landscape ? 320 : 480);
  // A hidden box is parked at 480. The pad offset is still taken off, so on a pad in portrait a
  // hidden box sits at 380.
  double y = inputView_->isHidden() ? 480 : screen - (keyboard + 96);
  // For example, a pad in landscape gives 768 - (192 + 96) - 245 = 235.
  if (pad) y -= landscape ? 245 : 100;
  ui::View* box = inputView_.get();
  ui::View::beginAnimations_context("input", nullptr);
  const ui::Rect f = box->frame();
  box->setFrame(ui::Rect(f.x(), y, f.width(), f.height()));
  ui::View::commitAnimations();
}

void StartViewController_IP::btnInputDoneClick(ui::Control*) {
  if (!inputView_ || !inputBox_) return;
  // The box is closed and moved away before the name is checked.
  inputView_->setHidden(true);
  inputBox_->resignFirstResponder();
  updateInputViewPosition();
  MediaFactory* library = DataHelper::getMediaFactory();
  if (!library) return;
  const std::string name = inputBox_->text();
  // An empty name creates nothing, but the folders are still rescanned below.
  if (!name.empty()) {
    // A hidden or reserved name would make a folder the list never shows;
    // an existing name is never replaced (the library refuses it).
    if (!isAcceptableFolderName(name) || !library->createDirectory(name)) {
      if (videoListViewController_) videoListViewController_->showConfirmMessage(localized("TxtFolderNameRefused"));
    }
  }
  // Rescans one level below home so a new folder appears in the folder picker. The picker is
  // updated only when it already exists.
  library->scanAllFolders_withLevel(DataHelper::getHomeDirectory(), 1);
  ui::ViewController* picker = folderListViewController_.get();
  const LibraryScreens::FolderPicker* hooks = LibraryScreens::folderPicker();
  if (picker && hooks && hooks->setFolderList) hooks->setFolderList(*picker, library->folderItems());
}
