/*
 * Builds the hub's parts in steps its subclasses call: the player core, the media library with a
 * fresh browsing state, the navigation controller and menu, and then the push of that menu, which
 * needs the navigation controller that createMenu makes. Rescans and the final save go to the
 * media library and are skipped while there is none.
 */
#include "shell/LaunchedHub.h"

#include "app/AppConfig.h"
#include "app/DataHelper.h"
#include "app/FileBrowserState.h"
#include "engine/AvDecoderLib.h"
#include "media/MediaFactory.h"
#include "platform/base/Logger.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "player/PlayerVideoViewHost.h"
#include "shell/MenuViewController.h"

namespace {

const base::Logger logger("app/hub");

}  // namespace

LaunchedHub::~LaunchedHub() = default;

void LaunchedHub::applicationWillTerminate() {
  // The save runs only when a library exists; a failed save is logged and termination goes on.
  if (mediaFactory() && !mediaFactory()->saveMediaInfos()) logger.error("the library's records could not be saved");
}

void LaunchedHub::refreshMediaDataWithDirectory(const std::optional<std::string>& directory) {
  if (mediaFactory()) mediaFactory()->initMedias_withDirectory(1, directory);
}

void LaunchedHub::reloadMediaDataWithDirectory(const std::optional<std::string>& directory) {
  // With no player core the rescan is never held back.
  if (avDecoder()) {
    // Only the play state: the workers write the rest of the record.
    const int32_t playing = avDecoder()->get_shareinfo()->iPlaying.load();
    // A play state of 1 or 2 skips the rescan entirely; any other value lets it run with argument
    // 0.
    if (playing == 1 || playing == 2) return;
  }
  if (mediaFactory()) mediaFactory()->initMedias_withDirectory(0, directory);
}

void LaunchedHub::installHandOuts() {
  // The provider looks up the current hub on every call rather than capturing one, so it can be
  // installed before any hub exists; it answers nullptr while there is no hub or the hub has no
  // library.
  DataHelper::setMediaFactoryProvider([]() -> MediaFactory* {
    AppHub* hub = AppConfig::getCurrentInstance();
    return hub ? hub->mediaFactory().get() : nullptr;
  });
  PlayerVideoViewHost::install();
}

void LaunchedHub::createPlayerCore() {
  auto decoder = std::make_shared<AvDecoderLib>();
  // The decoder is set up before it is handed to the hub, so the hub only ever holds a decoder
  // that has been set up.
  decoder->setInitMediaInfo();
  setAvDecoder(std::move(decoder));
}

void LaunchedHub::createMediaLibrary() {
  auto library = std::make_shared<MediaFactory>();
  // The library is filled from the default directory before it is published.
  library->initMedias_withDirectory(0, std::nullopt);
  setMediaFactory(std::move(library));
  // The browsing state starts over: no video controller, paste mode 0 with no source path, row 0,
  // no parent path, and the home directory as the current folder.
  setVideoController(nullptr);
  pasteMode = 0;
  pasteSourcePath.reset();
  lastSelectedRow = 0;
  parentDirectoryPath.clear();
  curDirectoryPath = DataHelper::getHomeDirectory();
}

void LaunchedHub::createMenu() {
  if (!navigationController()) {
    // An existing navigation controller is kept; only the menu is made anew on each call.
    auto nav = ui::NavigationController::initWithRootViewController(nullptr);
    nav->setNavigationBarHidden(true);
    // The background picture shows through every screen.
    nav->view()->setBackgroundColor(ui::Color::clearColor());
    setNavigationController(std::move(nav));
  }
  menu_ = std::make_shared<MenuViewController>();
}

// Needs createMenu first, since it dereferences the navigation controller. It pushes the menu
// without animation, so the menu shows at once.
void LaunchedHub::pushMenu() { navigationController()->pushViewController_animated(menu_, false); }
