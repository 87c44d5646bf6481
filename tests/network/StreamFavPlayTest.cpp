// Playing a favourite: a tap on its row plays the stream, served by
// python's http.server on 127.0.0.1, on the favourites screen's own player
// screen, which goes away when the play ends.

#include <filesystem>

#include "app/AppSkin.h"
#include "media/MediaFactory.h"
#include "media/ResourceObject.h"
#include "network/StreamFavController.h"
#include "network/StreamFavListViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/player/screen/PlayerScreenFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

class Below : public ui::ViewController {
 public:
  Below() : ui::ViewController(std::string()) {}
};

class StreamFavPlayTest : public playertest::PlayerScreenFixture {
 protected:
  StreamFavPlayTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real) {}

  void SetUp() override {
    registerAppSkinClasses();
    std::filesystem::create_directories(base::AppPaths::current().documents);
    hub().setMediaFactory(library);
    std::filesystem::copy_file(testsupport::fixturePath(fx::kH264AacMkv), served.file(fx::kH264AacMkv));
    server = std::make_unique<testsupport::LocalHttpServer>(served.path());
    ASSERT_TRUE(server->started()) << server->error();
  }
  void TearDown() override {
    // The fixture stops and lets go of the player screen the favourites made.
    if (favourites) screen = asPlayer(favourites->videoDisplayViewController());
    PlayerScreenFixture::TearDown();
  }

  void showFavourites(const MediaFactory::StreamMap& streams) {
    library->setSavedStreams(streams);
    ASSERT_TRUE(library->saveFavedStreamToFile());
    library->readFavedStreamFromFile();
    nav = ui::NavigationController::initWithRootViewController(std::make_shared<Below>());
    nav->setNavigationBarHidden(true);
    ui::ViewController::setRootViewController(*window, nav);
    favourites = std::make_shared<StreamFavController>();
    nav->pushViewController_animated(favourites, false);
    loop.runPending();
  }
  bool tapRow(int row) {
    ui::TableView* table = favourites->favListController()->tableView();
    table->layoutIfNeeded();
    ui::TableViewCell* cell = table->cellForRowAtIndexPath({0, row});
    return cell && driver->tap(cell);
  }
  TAVDecoderShared* playerShared() { return asPlayer(favourites->videoDisplayViewController())->ishared(); }

  testsupport::TempDir served;
  std::unique_ptr<testsupport::LocalHttpServer> server;
  std::shared_ptr<MediaFactory> library = std::make_shared<MediaFactory>();
  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<StreamFavController> favourites;
};

TEST_F(StreamFavPlayTest, TapPlaysTheStreamOnItsOwnPlayerWhichClosesAtTheEnd) {
  // The server takes no notice of the user name and password; they are
  // there to show they never reach the screen or the log.
  std::string address = server->url(fx::kH264AacMkv);
  address.insert(address.find("//") + 2, "viewer:s3cret@");
  testsupport::LogCapture log;
  openedPlayersOnVirtualClock();
  showFavourites({{"Clip", address}, {"Local file", testsupport::fixturePath(fx::kH264AacMkv)}});

  ASSERT_TRUE(tapRow(0));
  const std::shared_ptr<VideoDisplayViewController> player = asPlayer(favourites->videoDisplayViewController());
  EXPECT_EQ(nav->presentedViewController(), player.get()) << "presented over the navigation stack";
  EXPECT_EQ(player->videoDelegate(), favourites.get());
  ASSERT_NE(player->currentItem(), nullptr);
  EXPECT_EQ(player->currentItem()->mediaPath(), address);
  EXPECT_EQ(player->currentItem()->spItem(), kItemStream);
  EXPECT_EQ(player->currentItem()->videoValid(), 1) << "a favourite plays as a video stream";
  EXPECT_EQ(player->infoLabel->text(), "Clip");
  ASSERT_TRUE(waitFor([&] { return playerShared()->iPlaying == 1; }, 20s));
  ASSERT_TRUE(playUntil([&] { return playerShared()->display_pts > 200; }, 5s));

  // The 4-second clip plays out; the end closes the player.
  ASSERT_TRUE(playUntil([&] { return nav->presentedViewController() == nullptr; }, 30s));
  EXPECT_EQ(nav->topViewController(), favourites.get());
  EXPECT_FALSE(log.contains("s3cret"));

  // The next tap uses the same player screen again.
  ASSERT_TRUE(tapRow(0));
  EXPECT_EQ(favourites->videoDisplayViewController(), player);
  EXPECT_EQ(nav->presentedViewController(), player.get());
  player->dismiss();
  loop.runPending();
  EXPECT_EQ(nav->presentedViewController(), nullptr);

  // An address the engine refuses as a stream ends at once: the player
  // says so and goes.
  ASSERT_TRUE(tapRow(1));
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  ASSERT_NE(ui::AlertView::visibleAlert(), nullptr);
  EXPECT_NE(playerShared()->iPlaying, 1) << "nothing plays";
}

}  // namespace
