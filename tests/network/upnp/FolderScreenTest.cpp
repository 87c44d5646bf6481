#include <gtest/gtest.h>

#include "app/AppSkin.h"
#include "media/MediaFactory.h"
#include "network/FolderViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/network/upnp/ContentDirectoryStub.h"
#include "tests/player/screen/PlayerScreenFixture.h"
#include "tests/support/LogCapture.h"

namespace {

// A folder screen of a server (the stub, found on the private network)
// whose items cannot all be played as they come.
class FolderScreenTest : public playertest::PlayerScreenFixture {
 protected:
  FolderScreenTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real, base::Device::Kind::Phone) {}
  void SetUp() override {
    registerAppSkinClasses();
    library = std::make_shared<MediaFactory>();
    hub().setMediaFactory(library);
  }
  void open() {
    stub = std::make_unique<upnptest::ContentDirectoryStub>();
    ASSERT_TRUE(stub->started()) << stub->error();
    const auto server = upnptest::ContentDirectoryStub::found();
    ASSERT_TRUE(server) << stub->error();
    list = std::make_shared<FolderViewController>();
    list->initWithMediaDevice_andHeader_andRootId(server, "Odd", "odd");
    nav = ui::NavigationController::initWithRootViewController(list);
    ui::ViewController::setRootViewController(*window, nav);
    ASSERT_TRUE(waitFor([&] { return !list->isBrowsing(); }));
    screen = asPlayer(list->videoDisplayViewController());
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

  std::unique_ptr<upnptest::ContentDirectoryStub> stub;
  std::shared_ptr<MediaFactory> library;
  std::shared_ptr<FolderViewController> list;
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(FolderScreenTest, OnlyNetworkMediaPlaysAndItsPasswordNeverShows) {
  UPNP_IN_PRIVATE_NETWORK();
  testsupport::LogCapture log;
  open();
  ASSERT_FALSE(HasFatalFailure());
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
