/*
 * Fills the registries of MenuDestinations, LibraryScreens and several screen classes with
 * factories and callbacks. Through them the menu, the library screen, the settings and Wi-Fi pages
 * and the player reach the concrete screen classes. Each factory makes a new screen on every call,
 * and the screens made for a library page get the hosting StartViewController_IP as their parent.
 * Each callback takes a plain ui::ViewController and acts only when it casts to the expected
 * class; otherwise it does nothing.
 */
#include "shell/LibrarySetup.h"

#include "app/MenuDestinations.h"
#include "app/SettingViewController.h"
#include "library/FileDetailViewController.h"
#include "library/FolderListViewController.h"
#include "library/LibraryScreens.h"
#include "library/StartViewController_IP.h"
#include "network/StreamFavController.h"
#include "network/StreamWebViewController.h"
#include "network/UpnpViewController.h"
#include "network/WifiViewController.h"
#include "player/PlayerScreenSetup.h"
#include "player/SubtitleController.h"
#include "player/VideoDisplayViewController.h"

namespace {

void registerMenuDestination() {
  // The first function makes a new library screen each time. The second sets the page index on it
  // and ignores screens of any other class.
  MenuDestinations::setLibraryScreen(
      [] { return std::static_pointer_cast<ui::ViewController>(std::make_shared<StartViewController_IP>()); },
      [](ui::ViewController& screen, int curViewIndex) {
        if (auto* library = dynamic_cast<StartViewController_IP*>(&screen)) library->setCurViewIndex(curViewIndex);
      });
}

void registerFolderPicker() {
  LibraryScreens::FolderPicker picker;
  picker.make = [](StartViewController_IP& host) {
    auto screen = std::make_shared<FolderListViewController>();
    // initData runs before the parent is set, while no one else holds the screen yet.
    screen->initData();
    screen->setParentDel(&host);
    return std::static_pointer_cast<ui::ViewController>(screen);
  };
  // Both setters pass their data through to the picker; a screen of another class leaves the paths
  // or folders unset.
  picker.setFilesToMove = [](ui::ViewController& screen, const std::vector<std::string>& paths) {
    if (auto* p = dynamic_cast<FolderListViewController*>(&screen)) p->setFilesToMove(paths);
  };
  picker.setFolderList = [](ui::ViewController& screen, const MediaFactory::FolderList& folders) {
    if (auto* p = dynamic_cast<FolderListViewController*>(&screen)) p->setFolderList(folders);
  };
  LibraryScreens::setFolderPicker(std::move(picker));
}

void registerDetailScreen() {
  LibraryScreens::DetailScreen details;
  details.make = [](StartViewController_IP& host) {
    auto screen = std::make_shared<FileDetailViewController>();
    screen->setParentDel(&host);
    return std::static_pointer_cast<ui::ViewController>(screen);
  };
  details.setCurMedia = [](ui::ViewController& screen, const std::shared_ptr<MediaItem>& item) {
    if (auto* d = dynamic_cast<FileDetailViewController*>(&screen)) d->setCurMedia(item);
  };
  details.parseData = [](ui::ViewController& screen) {
    if (auto* d = dynamic_cast<FileDetailViewController*>(&screen)) d->parseData();
  };
  LibraryScreens::setDetailScreen(std::move(details));
}

// Answers nullptr for any screen that is not a SettingViewController; every settings callback
// below checks for that before acting.
SettingViewController* asSettings(ui::ViewController& page) { return dynamic_cast<SettingViewController*>(&page); }

void registerSettingsPage() {
  LibraryScreens::Page page;
  page.make = [](StartViewController_IP& host) {
    auto screen = std::make_shared<SettingViewController>();
    screen->setParentDel(&host);
    return std::static_pointer_cast<ui::ViewController>(screen);
  };
  page.adjustFrameSize = [](ui::ViewController& screen, ui::Size size) {
    if (auto* s = asSettings(screen)) s->adjustFrameSize(size);
  };
  page.reloadInterFace = [](ui::ViewController& screen) {
    if (auto* s = asSettings(screen)) s->reloadInterFace();
  };
  // Closes at most one sub-list, checking the background list before the sleep list, and answers
  // whether it closed one. Example: with both lists showing, only selectBgFinished runs and the
  // answer is true. With neither list showing, or on another screen class, the answer is false.
  page.closeSubScreen = [](ui::ViewController& screen) {
    SettingViewController* s = asSettings(screen);
    if (!s) return false;
    if (s->showsBgList()) {
      s->selectBgFinished();
      return true;
    }
    if (s->showsSleepList()) {
      s->setSleepFinished();
      return true;
    }
    return false;
  };
  page.resetConfig = [](ui::ViewController& screen) {
    if (auto* s = asSettings(screen)) s->resetConfig();
  };
  LibraryScreens::setPage(StartViewController_IP::kPageSettings, std::move(page));
  // The settings page's subtitle style screen is a new SubtitleController on every request.
  SettingViewController::setSubtitleStyleFactory(
      [] { return std::static_pointer_cast<ui::ViewController>(std::make_shared<SubtitleController>()); });
}

// The player's subtitle file is picked on a library screen of its own in
// pick mode, which hands the file back to the player and closes.
void registerSubtitlePicker() {
  // The picker screen keeps a raw pointer to the player it reports back to.
  VideoDisplayViewController::setSubtitlePickerFactory([](VideoDisplayViewController& player) {
    auto screen = std::make_shared<StartViewController_IP>();
    screen->setLoadFileMode(true);
    screen->setSubtitleParent(&player);
    return std::static_pointer_cast<ui::ViewController>(screen);
  });
}

WifiViewController* asWifi(ui::ViewController& page) { return dynamic_cast<WifiViewController*>(&page); }

void registerWifiPage() {
  // The Wi-Fi page registers only make and adjustFrameSize; its other Page callbacks keep their
  // default values.
  LibraryScreens::Page page;
  page.make = [](StartViewController_IP& host) {
    auto screen = std::make_shared<WifiViewController>();
    screen->setParentDel(&host);
    return std::static_pointer_cast<ui::ViewController>(screen);
  };
  page.adjustFrameSize = [](ui::ViewController& screen, ui::Size size) {
    if (auto* w = asWifi(screen)) w->adjustFrameSize(size);
  };
  LibraryScreens::setPage(StartViewController_IP::kPageWifi, std::move(page));
}

// The stream page: what the menu's Streams button pushes, and page 5 of
// the library screen.
StreamWebViewController* asStreamPage(ui::ViewController& page) {
  return dynamic_cast<StreamWebViewController*>(&page);
}

void registerStreamPage() {
  // The menu's stream page and the library's stream page are separate instances, each made by its
  // own factory; only the library's instance gets a parent.
  MenuDestinations::setStreamPage(
      [] { return std::static_pointer_cast<ui::ViewController>(std::make_shared<StreamWebViewController>()); });
  LibraryScreens::Page page;
  page.make = [](StartViewController_IP& host) {
    auto screen = std::make_shared<StreamWebViewController>();
    screen->setParentDel(&host);
    return std::static_pointer_cast<ui::ViewController>(screen);
  };
  page.adjustFrameSize = [](ui::ViewController& screen, ui::Size size) {
    if (auto* s = asStreamPage(screen)) s->adjustFrameSize(size);
  };
  LibraryScreens::setPage(StartViewController_IP::kPageStream, std::move(page));
  // The stream page's favourites screen is a new StreamFavController each time.
  StreamWebViewController::setFavouritesFactory(
      [] { return std::static_pointer_cast<ui::ViewController>(std::make_shared<StreamFavController>()); });
}

// The Wi-Fi page's UPNP row opens a new UPnP browser each time.
void registerUpnpBrowser() {
  WifiViewController::setUpnpBrowserFactory(
      [] { return std::static_pointer_cast<ui::ViewController>(std::make_shared<UpnpViewController>()); });
}
}  // namespace

// The registration functions defined above only install factories and callbacks; none of them
// makes a screen.
void registerLibraryScreens() {
  registerSettingsPage();
  registerMenuDestination();
  registerFolderPicker();
  registerDetailScreen();
  registerWifiPage();
  registerUpnpBrowser();
  registerPlayerScreen();
  registerSubtitlePicker();
  registerStreamPage();
}
