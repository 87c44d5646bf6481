#pragma once

// The library screen pushed onto a navigation controller over a stand-in
// menu, in a phone window on a virtual clock, over a real Documents folder.
// The hub holds a real player core with a silent sound sink, so a file the
// screen plays lands on a real player screen (whose 0.5 s start never comes
// unless a test lets the clock run).

#include <memory>
#include <string>

#include "app/AppSkin.h"
#include "app/MenuDestinations.h"
#include "app/PlayerScreen.h"
#include "engine/AvDecoderLib.h"
#include "library/LibraryScreens.h"
#include "library/StartViewController_IP.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/NullSink.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "player/VideoDisplayViewController.h"
#include "tests/library/FileListTestSupport.h"

namespace libraryscreentest {

class LibraryScreenFixture : public filelisttest::FileListFixture {
 protected:
  LibraryScreenFixture() {
    registerAppSkinClasses();
    audio::AudioQueue::setDefaultSinkFactory([] { return std::make_unique<audio::NullSink>(); });
    hub.setAvDecoder(std::make_shared<AvDecoderLib>());
    // The player screen the library screen opens, as the program's wiring makes it.
    PlayerScreen::setFactory([] { return std::make_shared<VideoDisplayViewController>(); });
  }
  void TearDown() override {
    if (screen) {
      if (auto* shown = player()) shown->stopPlayVideoByDismissing();
    }
    filelisttest::FileListFixture::TearDown();
    if (hub.avDecoder()) hub.avDecoder()->codec_stop();
    loop.runPending();
    hub.setVideoController(nullptr);
    hub.setPlayerScreen(nullptr);
    list.reset();
    screen.reset();
    nav.reset();
    loop.runPending();
    audio::AudioQueue::setDefaultSinkFactory(nullptr);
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
  VideoDisplayViewController* player() const {
    return dynamic_cast<VideoDisplayViewController*>(screen->existingPlayer());
  }
  bool playerShown() const { return screen->existingPlayer() && screen->existingPlayer()->presentingViewController(); }
  // Ticks the rows whose entries are named so (in check mode).
  void tick(const std::string& name) { ASSERT_TRUE(tapRow(rowNamed(name))) << name; }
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
