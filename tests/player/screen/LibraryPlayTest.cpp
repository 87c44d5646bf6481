// From the library to the player and on, in real time: a tapped file plays
// on the player screen, and when it ends the playlist entry after the
// current one starts;
// when the playlist is used up the player closes and the list is back.
#include <algorithm>
#include <filesystem>

#include "app/AppSkin.h"
#include "app/FileBrowserState.h"
#include "app/PlayerScreen.h"
#include "media/MediaFactory.h"
#include "library/StartViewController_IP.h"
#include "library/VideoListViewController_IP.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ControllerDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/player/screen/PlayerScreenFixture.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;
namespace fs = std::filesystem;

class LibraryPlayTest : public playertest::PlayerScreenFixture {
 protected:
  LibraryPlayTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real) {}

  void SetUp() override {
    registerAppSkinClasses();
    const std::string documents = base::AppPaths::current().documents;
    fs::create_directories(documents);
    for (const char* name : {fx::kMpeg4Mp3Avi, fx::kToneMp3, fx::kPcmU8Wav})
      fs::copy_file(testsupport::fixturePath(name), documents + "/" + name);
    avplayer::UriPolicy::shared().setAllowedFolders({documents, base::AppPaths::current().caches});
    hub().setMediaFactory(factory);
    curDirectoryPath = documents;

    PlayerScreen::setFactory([] { return std::make_shared<VideoDisplayViewController>(); });
    library = std::make_shared<StartViewController_IP>();
    nav = ui::NavigationController::initWithRootViewController(std::make_shared<ui::ViewController>(std::string()));
    nav->setNavigationBarHidden(true);
    ui::ViewController::setRootViewController(*window, nav);
    nav->pushViewController_animated(library, false);
    ASSERT_EQ(library->layoutError(), "");
    ASSERT_NE(library->existingList(), nullptr);
  }

  void TearDown() override {
    if (library && player())
      screen = std::shared_ptr<VideoDisplayViewController>(library, player());
    else
      screen = std::make_shared<VideoDisplayViewController>();  // what the fixture's tear-down stops
    PlayerScreenFixture::TearDown();
    library.reset();
    nav.reset();
    DataHelper::setMediaFactoryProvider({});
    PlayerScreen::setFactory(nullptr);
    curDirectoryPath.clear();
  }

  int rowNamed(const std::string& name) {
    const auto& rows = library->existingList()->listItems();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->itemName() == name) return static_cast<int>(i);
    return -1;
  }
  bool tapRow(const std::string& name) {
    ui::TableView* table = library->existingList()->tableView();
    const int row = rowNamed(name);
    return row >= 0 && ui::ControllerDriver(*driver).tapRow(*table, {0, row});
  }
  // The player screen the library screen opened; null before.
  VideoDisplayViewController* player() const {
    return dynamic_cast<VideoDisplayViewController*>(library->existingPlayer());
  }
  std::string playing() const {
    auto* shown = player();
    return shown && shown->currentItem() ? shown->currentItem()->itemName().value_or("?") : "";
  }
  bool playerShown() const {
    return library->existingPlayer() && library->existingPlayer()->presentingViewController();
  }
  TAVDecoderShared& core() { return *hub().avDecoder()->get_shareinfo(); }
  // Two entries go into the playlist through the edit toolbar: the sound
  // file, then the tone (row order).
  void makePlaylist() {
    library->btnEditClick(nullptr);
    ASSERT_TRUE(tapRow(fx::kToneMp3));
    ASSERT_TRUE(tapRow(fx::kPcmU8Wav));
    library->btnAddToPlaylistClick(nullptr);
    ASSERT_TRUE(ui::ControllerDriver(*driver).answerActionSheet(0));
    library->btnEditClick(nullptr);
    ASSERT_EQ(library->playList().size(), 2u);
    ASSERT_EQ(library->curPlaylistIndex(), 0);
    ASSERT_EQ(library->playList()[1]->itemName(), fx::kToneMp3);
  }

  std::shared_ptr<MediaFactory> factory = std::make_shared<MediaFactory>();
  std::shared_ptr<StartViewController_IP> library;
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(LibraryPlayTest, ATappedFilePlaysAndThePlaylistGoesOnWhenItEnds) {
  makePlaylist();
  ASSERT_TRUE(tapRow(fx::kMpeg4Mp3Avi));
  EXPECT_TRUE(playerShown());
  EXPECT_EQ(playing(), fx::kMpeg4Mp3Avi);
  ASSERT_TRUE(waitFor([&] { return core().iPlaying == 1 && core().display_pts > 200; }))
      << "the film's pictures reach the player";

  // A file from the list is followed by the entry after the current one.
  ASSERT_TRUE(waitFor([&] { return playing() == fx::kToneMp3; }, 15s)) << "the playlist goes on after the film";
  EXPECT_TRUE(playerShown());
  EXPECT_EQ(library->curPlaylistIndex(), 1);
  ASSERT_TRUE(waitFor([&] { return core().iPlaying == 1; })) << "the tone plays";

  ASSERT_TRUE(waitFor([&] { return !playerShown(); }, 15s)) << "the used-up playlist closes the player";
  EXPECT_EQ(playing(), fx::kToneMp3);
  EXPECT_TRUE(library->disableRefresh());
  EXPECT_EQ(ui::ViewController::visibleViewController(*window), library.get());
  // Both plays ran to their ends: their records start them from the top.
  MediaFactory nextRun;
  nextRun.initMedias_withDirectory(0, base::AppPaths::current().documents);
  ASSERT_EQ(nextRun.mediaItems().size(), 3u);
  for (const auto& item : nextRun.mediaItems()) {
    if (item->itemName() == fx::kPcmU8Wav) continue;  // never played
    EXPECT_EQ(item->currentTime(), 0) << item->itemName().value_or("?");
    EXPECT_GT(item->totalTime(), 0) << item->itemName().value_or("?");
  }
}

// A cut file plays to its early end: its record keeps the length it really
// had, so it is known as played whole and starts from the top next time.
TEST_F(LibraryPlayTest, ACutFileIsRecordedWithTheLengthItReallyHad) {
  const std::string documents = base::AppPaths::current().documents;
  fs::copy_file(testsupport::fixturePath(fx::kCutHalfMkv), documents + "/" + fx::kCutHalfMkv);
  DataHelper::refreshCurrentDirectory();  // as after an upload
  ASSERT_TRUE(tapRow(fx::kCutHalfMkv));
  ASSERT_TRUE(playerShown());
  const std::shared_ptr<MediaItem> played = player()->currentItem();
  ASSERT_TRUE(waitFor([&] { return played->totalTime() == 4; }, 5s)) << "the headers promise 4 s";
  ASSERT_TRUE(waitFor([&] { return !playerShown(); }, 15s)) << "the play ends by itself";

  MediaFactory nextRun;
  nextRun.initMedias_withDirectory(0, documents);
  const auto& items = nextRun.mediaItems();
  const auto cut =
      std::find_if(items.begin(), items.end(), [](const auto& item) { return item->itemName() == fx::kCutHalfMkv; });
  ASSERT_NE(cut, items.end());
  EXPECT_EQ((*cut)->totalTime(), 2) << "about 2 s of it plays";
  EXPECT_EQ((*cut)->currentTime(), 0);
}

// Done pressed after the film's last packet was read but before its last
// picture: a stop, so the playlist does not go on.
TEST_F(LibraryPlayTest, DoneNearTheEndClosesThePlayer) {
  makePlaylist();
  ASSERT_TRUE(tapRow(fx::kMpeg4Mp3Avi));
  ASSERT_TRUE(waitFor([&] { return core().iEof == 1 && core().display_pts > 0; })) << "the film is read to its end";
  ASSERT_LT(core().display_pts, 3000) << "its last pictures are still to come";
  player()->dismiss();  // Done
  ASSERT_TRUE(waitFor([&] { return !playerShown(); }, 5s));
  loop.runFor(500ms);
  EXPECT_FALSE(playerShown()) << "the player stays closed";
  EXPECT_EQ(playing(), fx::kMpeg4Mp3Avi) << "no playlist entry started";
  EXPECT_EQ(hub().avDecoder()->videoThread(), nullptr);
}

}  // namespace
