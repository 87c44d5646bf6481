#pragma once

// The library screen pushed onto a navigation controller over a stand-in
// menu, in a phone window on a virtual clock, over a real Documents folder.
// A file the screen plays lands on a recording stand-in for the player
// screen, made as the program's wiring makes the real one.

#include <cstdlib>
#include <memory>
#include <string>

#include "app/AppSkin.h"
#include "app/MenuDestinations.h"
#include "app/PlayerScreen.h"
#include "library/LibraryScreens.h"
#include "library/StartViewController_IP.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "tests/library/FileListTestSupport.h"

namespace libraryscreentest {

// Stands for the player screen: keeps the item it was last handed.
class RecordingPlayer : public ui::ViewController, public PlayerScreen {
 public:
  RecordingPlayer() : ui::ViewController(std::string()) {}
  void setVideoDelegate(VideoDisplayDelegate*) override {}
  VideoDisplayDelegate* videoDelegate() const override { return nullptr; }
  void StartPlayvideoUsingTimer(std::shared_ptr<MediaItem> item) override { currentItem_ = std::move(item); }
  void StartPlayStreamVideo(std::shared_ptr<ResourceObject>) override {}
  const std::shared_ptr<MediaItem>& currentItem() const { return currentItem_; }

 private:
  std::shared_ptr<MediaItem> currentItem_;
};

class LibraryScreenFixture : public filelisttest::FileListFixture {
 protected:
  LibraryScreenFixture() {
    registerAppSkinClasses();
    // The player screen the library screen opens, registered as the program's wiring registers it.
    PlayerScreen::setFactory([] { return std::make_shared<RecordingPlayer>(); });
  }
  void TearDown() override {
    filelisttest::FileListFixture::TearDown();
    loop.runPending();
    list.reset();
    screen.reset();
    nav.reset();
    loop.runPending();
    LibraryScreens::reset();
    MenuDestinations::reset();
    PlayerScreen::setFactory(nullptr);
  }

  // Pushes the library screen on the given page; the file list page is
  // then reachable as `list`.
  void open(int page = StartViewController_IP::kPageFiles) {
    screen = std::make_shared<StartViewController_IP>();
    screen->setCurViewIndex(page);
    menu = std::make_shared<ui::ViewController>(std::string());
    nav = ui::NavigationController::initWithRootViewController(menu);
    nav->setNavigationBarHidden(true);
    ui::ViewController::setRootViewController(*window, nav);
    nav->pushViewController_animated(screen, false);
    window->layoutIfNeeded();
    driver.runPending();
    ASSERT_EQ(screen->layoutError(), "");
    if (screen->existingList()) list = std::shared_ptr<VideoListViewController_IP>(screen, screen->existingList());
  }

  std::string backTitle() const { return screen->btnBackOrigin()->titleForState(ui::ControlStateNormal); }
  bool onTop() const { return nav->topViewController() == screen.get(); }
  // The item the player screen was handed last ("" when none).
  std::string playerItem() const {
    auto* shown = player();
    if (!shown || !shown->currentItem()) return "";
    return shown->currentItem()->itemName().value_or("?");
  }
  // The player screen the library screen opened; null before.
  RecordingPlayer* player() const { return dynamic_cast<RecordingPlayer*>(screen->existingPlayer()); }
  bool playerShown() const { return screen->existingPlayer() && screen->existingPlayer()->presentingViewController(); }
  // Ticks the rows whose entries are named so (in check mode).
  void tick(const std::string& name) { ASSERT_TRUE(tapRow(rowNamed(name))) << name; }
  // With PETREL_SCREENSHOT_DIR set, keeps a picture of the window there.
  void keepPicture(const std::string& name) {
    if (const char* dir = std::getenv("PETREL_SCREENSHOT_DIR")) {
      window->layoutIfNeeded();
      driver.writePNG(std::string(dir) + "/" + name + ".png", 2);
    }
  }
  // The toolbar's item views, left to right, by their buttons' pictures.
  bool toolbarShows(ui::BarButtonItem* item) const {
    for (const auto& shown : screen->toolBar()->items())
      if (shown.get() == item) return true;
    return false;
  }

  std::shared_ptr<StartViewController_IP> screen;
  std::shared_ptr<ui::ViewController> menu;
  std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace libraryscreentest
