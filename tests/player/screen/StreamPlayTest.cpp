// Streams on the player screen, served by python's http.server on
// 127.0.0.1: the engine and the system player, the buffering indicator,
// radio kinds, favourites, sharing and what never shows a stream's
// credentials.
#include <filesystem>
#include <fstream>

#include "app/ShareServices.h"
#include "media/MediaFactory.h"
#include "media/ResourceObject.h"
#include "platform/base/Bundle.h"
#include "platform/base/UserDefaults.h"
#include "platform/mediactl/NowPlayingInfoCenter.h"
#include "platform/share/ShareClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "tests/player/screen/PlayerScreenFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/Subprocess.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

std::shared_ptr<ResourceObject> record(const std::string& name, const std::string& address, int type) {
  return ResourceObject::init_withAddress_withGroup_withType(name, address, std::nullopt, type);
}

class StreamPlayTest : public playertest::PlayerScreenFixture {
 protected:
  StreamPlayTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real) {}

  void SetUp() override {
    PlayerScreenFixture::SetUp();
    std::filesystem::create_directories(base::AppPaths::current().documents);
    library = std::make_shared<MediaFactory>();
    hub().setMediaFactory(library);
    for (const char* name : {fx::kH264AacMkv, fx::kToneMp3, fx::kLongH264AacMkv})
      std::filesystem::copy_file(testsupport::fixturePath(name), served.file(name));
    server = std::make_unique<testsupport::LocalHttpServer>(served.path());
    ASSERT_TRUE(server->started()) << server->error();
  }
  void TearDown() override {
    if (auto* sheet = ui::ActionSheet::visibleSheet()) sheet->dismissWithClickedButtonIndex_animated(-1, false);
    PlayerScreenFixture::TearDown();
    share::ShareClient::shared().reset();
    mediactl::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
  }

  // Runs the ffmpeg tool with `args` (output into the served folder).
  void makeMedia(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
    std::string err;
    ASSERT_EQ(testsupport::Subprocess::run(args, nullptr, &err), 0) << err;
  }
  bool loadingShown() const { return !screen->loadingView->isHidden() && !screen->loadingViewIsHidden(); }
  bool playsPictures() { return shared().iPlaying == 1 && shared().display_pts > 200; }
  // The screen as drawn, for a person to look at (PETREL_SCREENSHOT_DIR).
  void keepScreenshot(const std::string& name) {
    if (const char* dir = std::getenv("PETREL_SCREENSHOT_DIR"))
      driver->writePNG(std::string(dir) + "/" + name + ".png");
  }
  void endPlay() {
    screen->dismiss();
    loop.runPending();
  }

  testsupport::TempDir served;
  std::unique_ptr<testsupport::LocalHttpServer> server;
  std::shared_ptr<MediaFactory> library;
};

TEST_F(StreamPlayTest, FileAndHlsPlayWithTheBufferingIndicator) {
  makeMedia({"-i", served.file(fx::kLongH264AacMkv), "-t", "30", "-c", "copy", "-f", "hls", "-hls_time", "1",
             "-hls_list_size", "0", "-hls_segment_filename", served.file("live%d.ts"), served.file("live.m3u8")});
  // Long enough to be still playing when a loaded machine looks.
  for (const char* path : {fx::kLongH264AacMkv, "live.m3u8"}) {
    SCOPED_TRACE(path);
    const int endsBefore = ends.count;
    screen->StartPlayStreamVideo(record("Channel 1", server->url(path), ResourceObject::kVideoStream));
    EXPECT_TRUE(loadingShown()) << "buffering until the first packets arrive";
    EXPECT_EQ(screen->currentItem()->spItem(), kItemStream);
    EXPECT_EQ(shared().isusing_sysplay, 0) << "the engine plays streams without the marker";
    EXPECT_TRUE(screen->nameLabel->isHidden());
    EXPECT_EQ(screen->infoLabel->text(), "Channel 1");
    EXPECT_TRUE(ui::Application::sharedApplication().isIdleTimerDisabled()) << "video keeps the screen lit";
    ASSERT_TRUE(waitFor([&] { return playsPictures(); }, 20s));
    ASSERT_TRUE(waitFor([&] { return !loadingShown(); }, 5s)) << "data arrived: the indicator goes";
    EXPECT_TRUE(screen->loadingView->isHidden());
    endPlay();
    EXPECT_EQ(ends.count, endsBefore + 1);
  }
}

TEST_F(StreamPlayTest, RadioKindShowsItsPictureAndLetsTheScreenSleep) {
  // A station that is still on air when a loaded machine looks.
  makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-c:a", "libmp3lame", "-b:a", "32k",
             served.file("radio.mp3")});
  screen->StartPlayStreamVideo(record("Tone FM", server->url("radio.mp3"), ResourceObject::kRadioStream));
  auto picture = std::dynamic_pointer_cast<ui::ImageView>(screen->audioImage);
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->isHidden());
  EXPECT_EQ(picture->image(), ui::Image::imageNamed("radio.png"));
  EXPECT_FALSE(screen->nameLabel->isHidden());
  EXPECT_EQ(screen->nameLabel->text(), "Tone FM");
  EXPECT_EQ(screen->currentItem()->videoValid(), 0);
  EXPECT_FALSE(screen->positionSlider->isEnabled()) << "only kind 4 seeks";
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1 && shared().iAudioRefPts > 0; }, 20s)) << "the sound plays";
  EXPECT_FALSE(ui::Application::sharedApplication().isIdleTimerDisabled());
  screen->toggleControls();
  EXPECT_FALSE(screen->btnFav->isHidden()) << "a stream can be saved";
  keepScreenshot("stream-radio");
  const auto nowPlaying = mediactl::NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
  ASSERT_TRUE(nowPlaying);
  EXPECT_EQ(nowPlaying->title, "Tone FM");
  EXPECT_EQ(nowPlaying->durationSeconds, 108000) << "a stream has no length";
  endPlay();
  EXPECT_FALSE(mediactl::NowPlayingInfoCenter::defaultCenter().nowPlayingInfo()) << "nothing plays any more";

  // The next file play has its tool strip, slider and picture back.
  startPlay(itemFor(testsupport::fixturePath(fx::kH264AacMkv)));
  EXPECT_FALSE(screen->toolView->isHidden());
  EXPECT_TRUE(screen->positionSlider->isEnabled());
  EXPECT_EQ(picture->image(), ui::Image::imageNamed("audioonly.png"));
}

TEST_F(StreamPlayTest, SystemPlayerFavouriteKeepsItsMarker) {
  makeMedia({"-i", served.file(fx::kLongH264AacMkv), "-t", "30", "-c", "copy", served.file("clip.mp4")});
  const std::string url = server->url("clip.mp4");
  auto r = record("Clip", url + "#forsys", ResourceObject::kVideoStream);
  screen->StartPlayStreamVideo(r);
  EXPECT_EQ(*r->resourceAddress(), url) << "the marker is taken off the record";
  ASSERT_EQ(shared().isusing_sysplay, 1);
  ASSERT_NE(screen->avplayer(), nullptr);
  ASSERT_TRUE(waitFor([&] { return screen->avplayer()->isPlaying(); }, 20s));
  screen->btnFavClick();
  EXPECT_EQ(library->savedStreams().at("Clip"), url + "#forsys");
  endPlay();

  // Read back from the file, the favourite opens the system player again.
  MediaFactory reread;
  reread.readFavedStreamFromFile();
  ASSERT_EQ(reread.savedStreams().count("Clip"), 1u);
  screen->StartPlayStreamVideo(record("Clip", reread.savedStreams().at("Clip"), ResourceObject::kVideoStream));
  EXPECT_EQ(shared().isusing_sysplay, 1);
  EXPECT_EQ(screen->currentItem()->mediaPath(), url);
  endPlay();

  // Saved while the engine plays, it has no marker.
  screen->StartPlayStreamVideo(record("Clip", url, ResourceObject::kVideoStream));
  EXPECT_EQ(shared().isusing_sysplay, 0);
  screen->btnFavClick();
  EXPECT_EQ(library->savedStreams().at("Clip"), url);
}

TEST_F(StreamPlayTest, SavingTwiceSaysSoAndReplacesTheAddress) {
  screen->StartPlayStreamVideo(record("News", server->url(fx::kH264AacMkv), ResourceObject::kVideoStream));
  screen->btnFavClick();
  EXPECT_EQ(screen->infoLabel->text(), base::Bundle::main().localizedString("TxtSaveSuccess"));
  endPlay();
  screen->StartPlayStreamVideo(record("News", server->url(fx::kToneMp3), ResourceObject::kVideoStream));
  screen->btnFavClick();
  EXPECT_EQ(screen->infoLabel->text(), base::Bundle::main().localizedString("TxtSavedAlready"));
  EXPECT_EQ(library->savedStreams().at("News"), server->url(fx::kToneMp3));
  EXPECT_EQ(library->savedStreams().size(), 1u);
}

// Addresses a stream record may carry that must not be opened as a stream.
TEST_F(StreamPlayTest, OnlyNetworkAddressesReachTheEngine) {
  for (const char* address : {"/etc/passwd", "file:///etc/passwd", "concat:/etc/passwd", "pipe:0"}) {
    SCOPED_TRACE(address);
    const int endsBefore = ends.count;
    screen->StartPlayStreamVideo(record("x", address, ResourceObject::kVideoStream));
    EXPECT_EQ(ends.count, endsBefore + 1) << "refused at once";
    EXPECT_EQ(hub().avDecoder()->videoThread(), nullptr);
    auto* alert = ui::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), base::Bundle::main().localizedString("TxtStreamUnavailable"));
    alert->dismissWithClickedButtonIndex_animated(0, false);
  }
  // With the marker, the system player's address policy refuses it: the
  // user is told, nothing plays and the play ends once.
  const int endsBefore = ends.count;
  screen->StartPlayStreamVideo(record("x", "file:///etc/passwd#forsys", ResourceObject::kVideoStream));
  ASSERT_NE(screen->avplayer(), nullptr);
  loop.runFor(300ms);
  EXPECT_TRUE(screen->avplayer() == nullptr || !screen->avplayer()->isPlaying());
  EXPECT_EQ(screen->avplayer(), nullptr) << "the refused system player is let go";
  EXPECT_EQ(ends.count, endsBefore + 1);
  auto* alert = ui::AlertView::visibleAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "x");
  EXPECT_EQ(alert->message(), base::Bundle::main().localizedString("TxtSystemPlayerFailed"));
}

TEST_F(StreamPlayTest, CredentialsNeverShowAndAreNeverSentOn) {
  ShareServices::registerAll(*defaults);  // no credentials in these settings
  const std::string address =
      "http://viewer:s3cret@127.0.0.1:" + std::to_string(server->port()) + "/" + fx::kH264AacMkv;
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {{address, "http://127.0.0.1:" + std::to_string(server->port()) + "/" + fx::kH264AacMkv},
               {"Cam (rtsp://admin:s3cret@10.1.1.1/live)", "Cam (rtsp://10.1.1.1/live)"},
               {"", "http://127.0.0.1:" + std::to_string(server->port()) + "/" + fx::kH264AacMkv}};
  testsupport::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen->StartPlayStreamVideo(record(c.name, address, ResourceObject::kRadioStream));
    EXPECT_EQ(screen->currentItem()->mediaPath(), address) << "the engine still gets the credentials";
    screen->btnFavClick();
    EXPECT_EQ(library->savedStreams().count(c.shown), 1u) << "stored under the shown name";
    EXPECT_EQ(screen->nameLabel->text(), c.name.empty() ? "" : c.shown);
    EXPECT_EQ(mediactl::NowPlayingInfoCenter::defaultCenter().nowPlayingInfo()->title, c.name.empty() ? "" : c.shown);
    screen->btnShareClick(screen->btnShare.get());
    ASSERT_TRUE(share::ShareClient::shared().lastContent());
    EXPECT_EQ(share::ShareClient::shared().lastContent()->content, c.shown);
    ui::ActionSheet::visibleSheet()->dismissWithClickedButtonIndex_animated(-1, false);
    endPlay();
  }
  // The system player's failure to open such an address is logged without them.
  screen->StartPlayStreamVideo(
      record("Gone", "http://viewer:s3cret@127.0.0.1:" + std::to_string(server->port()) + "/missing.mp4#forsys",
             ResourceObject::kVideoStream));
  ASSERT_EQ(shared().isusing_sysplay, 1);
  EXPECT_TRUE(waitFor(
      [&] {
        for (const std::string& line : log.lines())
          if (line.rfind("avplayer", 0) == 0 && line.find("missing.mp4") != std::string::npos) return true;
        return false;
      },
      10s))
      << "the system player logs its failure";
  endPlay();
  for (const auto& [name, stored] : library->savedStreams()) EXPECT_EQ(name.find("s3cret"), std::string::npos);
  ASSERT_TRUE(waitFor([&] { return hub().avDecoder()->videoThread() == nullptr; }, 5s));
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(StreamPlayTest, ShareWithoutCredentialsFails) {
  ShareServices::registerAll(*defaults);
  screen->StartPlayStreamVideo(record("News", server->url(fx::kLongH264AacMkv), ResourceObject::kVideoStream));
  ASSERT_TRUE(waitFor([&] { return playsPictures(); }, 20s));
  testsupport::LogCapture log;
  screen->btnShareClick(screen->btnShare.get());
  // The video worker says it is paused on its next turn.
  EXPECT_TRUE(waitFor([&] { return shared().iPlaying == 2; })) << "sharing pauses the engine";
  ASSERT_TRUE(share::ShareClient::shared().lastContent());
  EXPECT_FALSE(share::ShareClient::shared().lastContent()->imagePng.empty()) << "the picture goes with it";
  ui::ActionSheet* sheet = ui::ActionSheet::visibleSheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->numberOfButtons(), 5) << "four services and cancel";
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), base::Bundle::main().localizedString("MenuShareWeibo"));
  keepScreenshot("stream-share-sheet");
  ASSERT_TRUE(driver->tap(sheet->buttonAtIndex(0)));
  ASSERT_TRUE(waitFor([&] { return log.contains("分享失败"); }, 5s));
  EXPECT_TRUE(log.contains("\"weibotoken\"")) << "the error says what is missing";
  EXPECT_FALSE(log.contains("分享成功"));
}

}  // namespace
