/*
 * Presents the player screen for one item at a time inside a fresh navigation controller, and acts
 * as the player's delegate so that the end of play closes it. It also keeps a list of played
 * stream records. The presenter holds only weak references to what it showed, because the
 * presentation owns them. The history is saved through DataHelper as an array of dictionaries.
 * When it is read back, records without a usable address are skipped and repeated addresses are
 * dropped, keeping the first one.
 */
#include "network/VideoSwitcher.h"

#include "app/DataHelper.h"
#include "app/PlayerScreen.h"
#include "media/MediaItem.h"
#include "media/ResourceObject.h"
#include "platform/base/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

namespace {

// The stored form of one history entry.
constexpr const char* kName = "name";
constexpr const char* kAddress = "address";
constexpr const char* kType = "type";

// The name is written only when the record has one; a missing address is stored as an empty
// string, which recordFrom later rejects.
base::Value storedForm(const ResourceObject& record) {
  base::Value::Dictionary entry;
  if (record.resourceName()) entry.emplace(kName, *record.resourceName());
  entry.emplace(kAddress, record.resourceAddress().value_or(""));
  entry.emplace(kType, record.rscType());
  return base::Value(std::move(entry));
}

// Returns null for anything but a dictionary with a non-empty string address. A missing type falls
// back to kVideoStream, and so does a type that is not an integer.
std::shared_ptr<ResourceObject> recordFrom(const base::Value& stored) {
  const base::Value::Dictionary* entry = stored.asDictionary();
  if (!entry) return nullptr;
  const auto text = [entry](const char* key) -> const std::string* {
    const auto it = entry->find(key);
    return it == entry->end() ? nullptr : it->second.asString();
  };
  const std::string* address = text(kAddress);
  if (!address || address->empty()) return nullptr;
  int type = ResourceObject::kVideoStream;
  if (const auto it = entry->find(kType); it != entry->end())
    type = static_cast<int>(it->second.asInteger().value_or(type));
  const std::string* name = text(kName);
  return std::make_shared<ResourceObject>(name ? std::optional<std::string>(*name) : std::nullopt, *address,
                                          std::nullopt, type);
}

}  // namespace

VideoSwitcher::VideoSwitcher() : ui::ViewController(std::string()) {}

VideoSwitcher::~VideoSwitcher() {
  // The player may outlive this presenter, since the presentation owns it; its delegate is cleared
  // only while it still points here.
  auto shown = player_.lock();
  if (PlayerScreen* player = PlayerScreen::of(shown.get()); player && player->videoDelegate() == this)
    player->setVideoDelegate(nullptr);
}

void VideoSwitcher::viewDidLoad() {
  ui::View& v = *view();
  ui::Rect f = v.frame();
  // Shifts the view up by the status bar's height; adjustFrameSize later puts the origin back at
  // 0,0.
  f.origin.y -= ui::Application::sharedApplication().statusBarHeight();
  v.setFrame(f);
  ui::ViewController::viewDidLoad();
}

void VideoSwitcher::startToVideoView(const std::shared_ptr<MediaItem>& item) {
  std::shared_ptr<ui::ViewController> screen = PlayerScreen::make();
  PlayerScreen* player = PlayerScreen::of(screen.get());
  if (!player) return;  // no player screen registered
  // Someone has to close the player when the play ends: this presenter.
  player->setVideoDelegate(this);
  auto nav = ui::NavigationController::initWithRootViewController(screen);
  nav->setNavigationBarHidden_animated(true, false);
  presentModalViewController_animated(nav, true);
  // These are kept weakly and only once the presentation holds them, so they go empty when the
  // presentation releases them.
  player_ = screen;
  shown_ = nav;
  player->StartPlayvideoUsingTimer(item);
}

void VideoSwitcher::playEnded(bool) {
  // Acts only while the navigation controller still exists and is still presented, so a second end
  // of play does nothing.
  if (auto nav = shown_.lock(); nav && nav->presentingViewController()) nav->dismissModalViewControllerAnimated(false);
}

void VideoSwitcher::adjustFrameSize(ui::Size size) {
  view()->setFrame(ui::Rect(0, 0, size.width, size.height));
  rotateChanged();
}

bool VideoSwitcher::listsAddress(const ResourceObject& record) const {
  // The optional addresses are compared, so two records without an address count as the same
  // address.
  for (const auto& listed : historyList_)
    if (listed->resourceAddress() == record.resourceAddress()) return true;
  return false;
}

bool VideoSwitcher::addHistoryRecord(const std::shared_ptr<ResourceObject>& record) {
  if (!record || listsAddress(*record)) return false;
  historyList_.push_back(record);
  return true;
}

void VideoSwitcher::readHistory() {
  // The store leaves the array alone when nothing is stored; an array no
  // one stores tells that case apart from a stored empty history.
  const base::Value::Array nothingStored{base::Value(true)};
  base::Value::Array stored = nothingStored;
  DataHelper::fetchHistoryInfo(stored);
  if (stored == nothingStored) return;
  historyList_.clear();
  for (const base::Value& entry : stored)
    if (auto record = recordFrom(entry)) addHistoryRecord(record);
}

void VideoSwitcher::saveHistory() {
  base::Value::Array stored;
  stored.reserve(historyList_.size());
  for (const auto& record : historyList_) stored.push_back(storedForm(*record));
  DataHelper::saveHistoryInfo(stored);
}
