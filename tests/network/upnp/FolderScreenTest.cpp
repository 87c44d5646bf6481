#include <gtest/gtest.h>

#include "app/AppSkin.h"
#include "library/MediaFactory.h"
#include "network/FolderViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/network/upnp/ContentDirectoryStub.h"
#include "tests/player/screen/PlayerScreenFixture.h"
#include "tests/support/LogCapture.h"

namespace {

// A folder screen of a server (the stub) whose items cannot all be played
// as they come.
class FolderScreenTest : public playertest::PlayerScreenFixture {
 protected:
  FolderScreenTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real, base::Device::Kind::Phone) {}
  void SetUp() override {
    registerAppSkinClasses();
    ASSERT_TRUE(stub.started()) << stub.error();
    library = std::make_shared<MediaFactory>();
    hub().setMediaFactory(library);
    auto server = std::make_shared<upnp::Device>();
    server->friendlyName = "Stub";
    server->deviceType = upnp::kMediaServerType;
    server->UDN = "uuid:stub";
    server->services.push_back({upnp::kContentDirectoryType, stub.controlURL(), "", ""});
    list = std::make_shared<FolderViewController>();
    list->initWithMediaDevice_andHeader_andRootId(server, "Odd", "odd");
    nav = ui::NavigationController::initWithRootViewController(list);
    ui::ViewController::setRootViewController(*window, nav);
    ASSERT_TRUE(waitFor([&] { return !list->isBrowsing(); }));
    screen = list->videoDisplayViewController();
  }
  void TearDown() override {
    PlayerScreenFixture::TearDown();
    list.reset();
    nav.reset();
  }
  void tap(int row) {
    list->tableView()->layoutSubviews();
    auto* cell = list->tableView()->cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(cell));
  }

  upnptest::ContentDirectoryStub stub;
  std::shared_ptr<MediaFactory> library;
  std::shared_ptr<FolderViewController> list;
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(FolderScreenTest, OnlyNetworkMediaPlaysAndItsPasswordNeverShows) {
  testsupport::LogCapture log;
  ASSERT_EQ(list->m_playList().size(), 3u);
  EXPECT_EQ(list->title(), "Odd");
  for (int row : {0, 1}) {  // no `res`; a local file
    SCOPED_TRACE(row);
    tap(row);
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "the tap is ignored";
    EXPECT_TRUE(library->usedMediaItems().empty());
  }
  tap(2);
  ASSERT_EQ(nav->presentedViewController(), screen.get());
  const auto item = screen->currentItem();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->mediaPath(), "http://viewer:s3cretpw@127.0.0.1:9/p.mp4") << "the server's address is used as given";
  EXPECT_EQ(item->itemName(), "http://127.0.0.1:9/p.mp4") << "what is shown has no password";
  screen->dismiss();
  loop.runPending();
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("s3cretpw"), std::string::npos) << line;
}

}  // namespace
