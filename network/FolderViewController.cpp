/*
 * Shows one media-server folder as a table, and from it opens subfolders and plays items.
 * viewDidLoad starts a background listing whose pages append to m_playList_ and reload the table;
 * when the listing ends, only a timeout is reported. Selecting a row either pushes a fresh
 * FolderViewController for a container, with the same device and the object's id as root, or hands
 * the item's address to a player screen that is made on first use, presented modally and reports
 * back through playEnded. The browse time limits are one file-wide setting, read when each
 * screen's view loads.
 */
#include "network/FolderViewController.h"

#include "app/BackBarButton.h"
#include "app/DataHelper.h"
#include "app/PlayerScreen.h"
#include "media/MediaFactory.h"
#include "media/MediaItem.h"
#include "network/UpnpLook.h"
#include "platform/base/Bundle.h"
#include "platform/base/Logger.h"
#include "platform/base/UrlText.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr base::Logger kLog("network/upnp");

// Main thread only.
upnp::ContainerBrowse::Limits gBrowseLimits;

// Looks the key up in the main bundle's localized strings; it supplies the timeout alert's title,
// text and button.
std::string localized(const char* key) { return base::Bundle::main().localizedString(key); }

}  // namespace

upnp::ContainerBrowse::Limits FolderViewController::browseLimits() { return gBrowseLimits; }

// Affects only screens whose view loads afterwards, since viewDidLoad copies the value into each
// new browse.
void FolderViewController::setBrowseLimits(upnp::ContainerBrowse::Limits limits) { gBrowseLimits = limits; }

FolderViewController::FolderViewController() = default;

FolderViewController::~FolderViewController() {
  // The player screen was given this screen as its video delegate; clearing it stops the player,
  // which may still be held by its presenter, from reporting to a destroyed screen.
  if (PlayerScreen* player = PlayerScreen::of(videoDisplayViewController_.get())) player->setVideoDelegate(nullptr);
}

void FolderViewController::initWithMediaDevice_andHeader_andRootId(std::shared_ptr<const upnp::Device> device,
                                                                   std::string header, std::string rootId) {
  m_device_ = std::move(device);
  m_title_ = std::move(header);
  m_rootId_ = std::move(rootId);
  // Re-initialising drops the rows of any earlier folder; viewDidLoad clears them again before a
  // new listing starts.
  m_playList_.clear();
}

void FolderViewController::viewDidLoad() {
  ui::TableViewController::viewDidLoad();
  m_playList_.clear();
  // A null device, or one without a content-directory service, gives no browse at all, so
  // isBrowsing stays false and the table stays empty.
  const upnp::Service* directory = m_device_ ? m_device_->service(upnp::kContentDirectoryType) : nullptr;
  // A failed browse leaves the folder empty, as an empty folder.
  if (directory) {
    upnp::ContainerBrowse::Callbacks callbacks;
    // Pages are appended in arrival order; the table reloads only when its view exists, and the
    // row count is read afresh on each reload.
    callbacks.onPage = [this](std::vector<std::shared_ptr<upnp::MediaObject>> page) {
      m_playList_.insert(m_playList_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
      if (isViewLoaded()) tableView()->reloadData();
    };
    callbacks.onEnd = [this](upnp::ContainerBrowse::Outcome outcome) { browseEnded(outcome); };
    // Sorted ascending by dc:title. Assigning a new browse destroys any earlier one, whose
    // callbacks end with it.
    browse_ =
        std::make_unique<upnp::ContainerBrowse>(m_device_, m_rootId_, "+dc:title", std::move(callbacks), gBrowseLimits);
  }

  view()->setAutoresizesSubviews(true);
  auto* navigation = navigationController();
  if (navigation) navigation->setToolbarHidden(true);
  setUpnpListBackground(tableView());
  tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  // The title label is sized to the navigation controller's view width when there is one,
  // otherwise to this view's own width.
  titleLabel_ = makeUpnpTitleLabel(navigation ? navigation->view()->frame().size.width : view()->frame().size.width);
  setToolbarItems({upnpToolbarItem(titleLabel_)});
  setTitle(m_title_);
  // The back button of the program's other screens, not the bar's own.
  backBtn_ = makeBackBarButton(85, [this](ui::Control*) {
    if (auto* stack = navigationController()) stack->popViewControllerAnimated(true);
  });
  navigationItem()->setLeftBarButtonItem(backBtn_);
  tableView()->reloadData();
}

void FolderViewController::browseEnded(upnp::ContainerBrowse::Outcome outcome) {
  // Only a timeout is told to the user; any other outcome ends silently with whatever rows
  // arrived.
  if (outcome != upnp::ContainerBrowse::Outcome::TimedOut) return;
  kLog.info("%s: the server did not list it in time; %zu entries arrived", m_title_.c_str(), m_playList_.size());
  // A single OK button and no delegate: the alert only informs, and the rows already listed stay
  // usable.
  auto alert = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      localized("TxtUpnpTitle"), localized("TxtUpnpTimedOut"), nullptr, localized("BtnOK"), {});
  alert->show();
}

int FolderViewController::tableView_numberOfRowsInSection(ui::TableView*, int) {
  return static_cast<int>(m_playList_.size());
}

double FolderViewController::tableView_heightForRowAtIndexPath(ui::TableView*, ui::IndexPath) { return 56; }

std::shared_ptr<ui::TableViewCell> FolderViewController::tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                         ui::IndexPath indexPath) {
  // A row outside the list gets a blank file cell instead of indexing past the vector.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(m_playList_.size()))
    return makeUpnpCell(tableView, std::string(), "UpnpFile.png", false);
  const upnp::MediaObject& object = *m_playList_[static_cast<size_t>(indexPath.row)];
  return makeUpnpCell(tableView, object.title, object.isContainer ? "UpnpFolder.png" : "UpnpFile.png",
                      object.isContainer);
}

void FolderViewController::tableView_didSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(m_playList_.size())) return;
  // A copy of the shared pointer keeps the object alive even if a later page reallocates
  // m_playList_ while it is played or opened.
  const auto object = m_playList_[static_cast<size_t>(indexPath.row)];
  if (!object->isContainer) {
    play(*object);
    return;
  }
  // A container opens as a new screen on the same device, titled by the object and rooted at its
  // objectId; without a navigation controller nothing is shown.
  auto folder = std::make_shared<FolderViewController>();
  folder->initWithMediaDevice_andHeader_andRootId(m_device_, object->title, object->objectId);
  if (auto* navigation = navigationController()) navigation->pushViewController_animated(folder, true);
}

void FolderViewController::play(const upnp::MediaObject& item) {
  for (const auto& res : item.resources)
    kLog.debug("%s: bitrate %lld, duration %s, channels %d, size %lld, %.3f s, %s", item.title.c_str(),
               static_cast<long long>(res.bitrate), res.duration.c_str(), res.audioChannels,
               static_cast<long long>(res.size), res.durationSeconds, res.protocolInfo.c_str());
  // An item without media of its own has nothing to play.
  if (item.uri.empty()) return;
  std::string why;
  // acceptsStream fills why with its reason for refusing; the logged address has its credentials
  // removed, so user names and passwords stay out of the log.
  if (!PlayerScreen::acceptsStream(item.uri, &why)) {
    kLog.info("not playing %s: %s", base::url::withoutCredentials(item.uri).c_str(), why.c_str());
    return;
  }
  auto mediaItem = MediaItem::getTmpMediaItemWithPath(item.uri);
  // The name is shown; the record stays keyed by the full address.
  mediaItem->setItemName(base::url::withoutCredentials(item.uri));
  ui::Application::sharedApplication().setStatusBarHidden(true);
  ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent);
  const std::shared_ptr<ui::ViewController>& screen = videoDisplayViewController();
  PlayerScreen* player = PlayerScreen::of(screen.get());
  if (!player) return;  // no player screen registered
  // The navigation controller presents when there is one, otherwise this screen; playEnded picks
  // the presenter the same way, so the dismissal reaches the one that presented.
  ui::ViewController* presenter =
      navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
  presenter->presentModalViewController_animated(screen, false);
  // The screen is presented first, without animation, and only then does playback of the new item
  // start.
  player->StartPlayvideoUsingTimer(mediaItem);
}

const std::shared_ptr<ui::ViewController>& FolderViewController::videoDisplayViewController() {
  // Made once; a null result from PlayerScreen::make leaves the member null, so the next call
  // tries again.
  if (!videoDisplayViewController_) {
    videoDisplayViewController_ = PlayerScreen::make();
    if (PlayerScreen* player = PlayerScreen::of(videoDisplayViewController_.get())) player->setVideoDelegate(this);
  }
  return videoDisplayViewController_;
}

void FolderViewController::playEnded(bool) {
  keepUpnpBarHeight(navigationController());
  // Saves the library's media records once playback ends, before the player screen is dismissed.
  if (MediaFactory* library = DataHelper::getMediaFactory()) library->saveMediaInfos();
  ui::ViewController* presenter =
      navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
  presenter->dismissModalViewControllerAnimated(false);
}

bool FolderViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) { return true; }

void FolderViewController::willRotateToInterfaceOrientation_duration(ui::InterfaceOrientation, double) {
  keepUpnpBarHeight(navigationController());
}

void FolderViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation) {
  keepUpnpBarHeight(navigationController());
}
