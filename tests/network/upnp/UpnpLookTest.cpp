#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppSkin.h"
#include "network/FolderViewController.h"
#include "network/RootViewController.h"
#include "network/UpnpViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/network/upnp/PrivateNetwork.h"
#include "tests/network/upnp/StubServer.h"
#include "tests/player/screen/PlayerScreenFixture.h"

namespace {

using namespace std::chrono_literals;

// The browser's screens as the rest of the program draws its screens: the
// shared back button (which takes a folder back to the screen below it),
// the bar picture of the other screens and the program's tiled background,
// on phone and pad. PETREL_SCREENSHOT_DIR keeps pictures of both screens
// at scale 1 and 2.
class UpnpLookTest : public playertest::PlayerScreenFixture, public ::testing::WithParamInterface<base::Device::Kind> {
 protected:
  UpnpLookTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real, GetParam()) {}

  void SetUp() override {
    registerAppSkinClasses();
    std::filesystem::create_directories(base::AppPaths::current().documents);
    hub().selectBgByIndex(0);  // as the program starts
  }
  void TearDown() override {
    host.reset();
    stack.reset();
    PlayerScreenFixture::TearDown();
  }

  void screenshots(const std::string& name) {
    const char* dir = std::getenv("PETREL_SCREENSHOT_DIR");
    if (!dir) return;
    waitFor([] { return false; }, 400ms);  // the push animation
    const std::string device = GetParam() == base::Device::Kind::Pad ? "pad" : "phone";
    for (const double scale : {1.0, 2.0})
      driver->writePNG(std::string(dir) + "/upnp-" + name + "-" + device + "@" + std::to_string(int(scale)) + "x.png",
                       scale);
  }
  // The screen's left bar item is the back button the other screens share.
  static bool hasSharedBackButton(ui::ViewController* screen) {
    const auto& item = screen->navigationItem()->leftBarButtonItem();
    auto* button = item ? dynamic_cast<ui::Button*>(item->customView().get()) : nullptr;
    return button && button->backgroundImageForState(ui::ControlStateNormal) == ui::Image::imageNamed("btnback.png");
  }
  bool drawnOnTheProgramsBackground(ui::TableViewController* list) {
    const auto& pattern = list->tableView()->backgroundColor().patternImage();
    return pattern && pattern == hub().appBg();
  }

  std::shared_ptr<ui::NavigationController> stack;
  std::shared_ptr<UpnpViewController> host;
};

TEST_P(UpnpLookTest, BrowserScreensShareTheProgramsBackButtonBarAndBackground) {
  UPNP_IN_PRIVATE_NETWORK();
  upnptest::StubServer slow("slow_media_server.py", {upnptest::kServerAddress});
  ASSERT_TRUE(slow.started()) << slow.error();
  stack = ui::NavigationController::initWithRootViewController(std::make_shared<ui::ViewController>(std::string()));
  ui::ViewController::setRootViewController(*window, stack);
  host = std::make_shared<UpnpViewController>();
  stack->pushViewController_animated(host, false);
  ASSERT_TRUE(waitFor([&] { return host->navController() && stack->presentedViewController(); }, 5s));
  RootViewController* list = host->rootController().get();
  ASSERT_TRUE(waitFor([&] { return list->tableView()->numberOfRowsInSection(0) == 1; }, 15s)) << slow.error();
  screenshots("devices");

  EXPECT_EQ(host->navController()->navigationBar()->backgroundImageForBarMetrics(ui::BarMetrics::Default),
            ui::Image::imageNamed("topbar.png"));
  EXPECT_TRUE(hasSharedBackButton(list));
  EXPECT_TRUE(drawnOnTheProgramsBackground(list));

  list->tableView()->layoutSubviews();
  ASSERT_TRUE(driver->tap(list->tableView()->cellForRowAtIndexPath({0, 0})));
  auto* folder = dynamic_cast<FolderViewController*>(host->navController()->topViewController());
  ASSERT_TRUE(folder);
  ASSERT_TRUE(waitFor([&] { return folder->m_playList().size() == 2; }, 5s));
  screenshots("folder");
  EXPECT_TRUE(drawnOnTheProgramsBackground(folder));
  ASSERT_TRUE(hasSharedBackButton(folder));
  auto* back = dynamic_cast<ui::Button*>(folder->navigationItem()->leftBarButtonItem()->customView().get());
  ASSERT_TRUE(driver->tap(back));
  EXPECT_TRUE(waitFor([&] { return host->navController()->topViewController() == list; }, 2s))
      << "the folder's back button returns to the device list";
}

INSTANTIATE_TEST_SUITE_P(Devices, UpnpLookTest, ::testing::Values(base::Device::Kind::Phone, base::Device::Kind::Pad),
                         [](const auto& info) { return info.param == base::Device::Kind::Pad ? "Pad" : "Phone"; });

}  // namespace
