// Which decode path the player screen takes for an item, and what it keeps
// in the item, over real probes of generated files.
#include <filesystem>
#include <fstream>

#include "platform/base/Bundle.h"
#include "tests/player/screen/PlayerScreenFixture.h"

namespace {

namespace fx = testsupport::fixtures;
using playertest::PlayerScreenFixture;

// One row of the decision table: the inputs set before play (fixture file, the useIpod setting,
// the item's starting ishw, the one preferred language) and the six values the screen's decision
// must leave behind.
struct PathCase {
  const char* name;
  const char* fixture;
  bool useIpod;
  // The item's ishw before play. It is compared with ishwAfter to see what the screen writes back:
  // MkvRemux keeps 1, MkvOtherChoiceIsSoftware goes from 2 to 0, MkvAc3OutsideChineseDropsRemux
  // goes from 1 to 0.
  int ishw;
  const char* language;
  // Expected decision.
  int sysplay, trancode, swVideo, swAudio, showtranscode, ishwAfter;
};

// Lets gtest print a case by its name alone in failure output, instead of the struct's raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class DecodePathTest : public PlayerScreenFixture, public ::testing::WithParamInterface<PathCase> {
 protected:
  // The run loop uses the virtual clock kind, unlike the real-clock tests in the other files of
  // this suite.
  DecodePathTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Virtual) {}
};

TEST_P(DecodePathTest, ChoosesThePathAndKeepsTheChoice) {
  const PathCase& c = GetParam();
  // The setting and the language are global and must be set before startPlay, since the decision
  // is taken when play starts. With the same AC3 MP4, zh-Hans gives engine audio beside the system
  // player and en gives none.
  DataHelper::setUseIpod(c.useIpod);
  base::Device::current().setPreferredLanguages(std::vector<std::string>{c.language});
  auto item = itemFor(testsupport::fixturePath(c.fixture), 0, c.ishw);
  startPlay(item);

  TAVDecoderShared& sh = shared();
  // isusing_sysplay is read with load(), unlike the plain fields checked after it.
  EXPECT_EQ(sh.isusing_sysplay.load(), c.sysplay);
  EXPECT_EQ(sh.needtrancode, c.trancode);
  EXPECT_EQ(sh.need_sw_video, c.swVideo);
  EXPECT_EQ(sh.need_sw_audio, c.swAudio);
  EXPECT_EQ(screen->showtranscode(), c.showtranscode);
  EXPECT_EQ(item->ishw(), c.ishwAfter);
  // The engine runs exactly when it has something to decode, the system
  // player exactly on its paths.
  const bool software = sh.need_sw_video || sh.need_sw_audio || sh.need_sw_subtitle;
  // Subtitle decoding also counts as software work here, though the table has no column for it. In
  // Mp4Ac3EngineAudioBesideSystemPlayer, swAudio is 1, so the video thread exists even though the
  // system player shows the picture.
  EXPECT_EQ(hub().avDecoder()->videoThread() != nullptr, software);
  // The system player object and the hidden engine view both follow sysplay alone. MkvRemux has
  // sysplay 1, so its engine view is hidden too.
  EXPECT_EQ(screen->avplayer() != nullptr, c.sysplay == 1);
  EXPECT_EQ(screen->eview()->isHidden(), c.sysplay == 1) << "the video view shows on the software path only";
  // Starting a playable item reports no end.
  EXPECT_EQ(ends.count, 0);

  // The end is delivered through the loop, so runPending is needed before the count can reach 1.
  screen->dismiss();
  loop.runPending();
  EXPECT_EQ(ends.count, 1) << "Done reports the end once, the stopped engine's own report is dropped";
  // A further 100 ms of loop time gives a late second report the chance to arrive, and the count
  // must stay at 1.
  loop.runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(ends.count, 1);
}

// Each row reads: name, fixture, useIpod, ishw, language, then sysplay, trancode, sw video, sw
// audio, showtranscode, ishw after. For example, TenBitIsSoftware asks for ishw 1 with useIpod
// true, yet gets full software decoding, and ishw stays 1.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DecodePathTest,
    ::testing::Values(
        // name, fixture, useipod, ishw, language: sysplay, trancode, sw video, sw audio, showtranscode, ishw after
        PathCase{"Mp4AacSystemPlayer", fx::kH264AacMp4, true, 0, "en", 1, 0, 0, 0, 0, 0},
        PathCase{"Mp4AacSoftware", fx::kH264AacMp4, false, 0, "en", 0, 0, 1, 1, 0, 0},
        PathCase{"Mp4Ac3EngineAudioBesideSystemPlayer", fx::kH264Ac3Mp4, true, 0, "zh-Hans", 1, 0, 0, 1, 0, 0},
        PathCase{"Mp4Ac3OutsideChinese", fx::kH264Ac3Mp4, true, 0, "en", 1, 0, 0, 0, 0, 0},
        PathCase{"MkvSoftware", fx::kH264AacMkv, false, 0, "en", 0, 0, 1, 1, 1, 0},
        PathCase{"MkvRemux", fx::kH264AacMkv, false, 1, "en", 1, 1, 0, 1, 1, 1},
        PathCase{"MkvOtherChoiceIsSoftware", fx::kH264AacMkv, true, 2, "en", 0, 0, 1, 1, 1, 0},
        PathCase{"MkvAc3OutsideChineseDropsRemux", fx::kH264Ac3SubsMkv, false, 1, "en", 0, 0, 1, 0, 0, 0},
        PathCase{"TenBitIsSoftware", fx::kH264TenBitMkv, true, 1, "en", 0, 0, 1, 0, 0, 1}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

using UnplayableTest = DecodePathTest;

// A file no probe can read ends play at once with a single end report. No alert is shown and no
// engine thread is started.
TEST_F(UnplayableTest, NeitherStreamValidEndsAtOnceWithoutMessage) {
  const std::string junk = home.file("junk.mkv");
  std::ofstream(junk) << "not a media file at all";
  startPlay(itemFor(junk));
  EXPECT_EQ(ends.count, 1);
  EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);
  EXPECT_EQ(hub().avDecoder()->videoThread(), nullptr);
}

// The end is reported at once here too, but unlike the junk file it comes with the
// TxtNothingToPlay alert.
TEST_F(UnplayableTest, Ac3OnlyOutsideChineseEndsWithAMessage) {
  startPlay(itemFor(testsupport::fixturePath(fx::kAc350SideMka)));
  EXPECT_EQ(ends.count, 1) << "nothing to decode: the play ends instead of waiting for ever";
  ASSERT_NE(ui::AlertView::visibleAlert(), nullptr);
  EXPECT_EQ(ui::AlertView::visibleAlert()->message(), base::Bundle::main().localizedString("TxtNothingToPlay"));
  EXPECT_EQ(hub().avDecoder()->videoThread(), nullptr);
}

// The system player cannot open the item (here an MP4 outside the folders
// it may open, which the engine probes well): the user is told which item,
// whatever the engine played beside it stops, and the screen ends once, as
// for any unplayable item.
TEST_F(UnplayableTest, ASystemPlayerThatCannotOpenTheItemSaysSoAndEndsOnce) {
  struct Case {
    const char* fixture;
    const char* language;
    // 1 when the engine decodes the sound beside the system player, checked against need_sw_audio.
    int engineAudio;  // the engine decodes the sound beside the system player
  };
  // Two cases: an AAC MP4 in English, where the engine decodes nothing, and an AC3 MP4 in zh-Hans,
  // where the engine decodes the sound.
  for (const Case& c : {Case{fx::kH264AacMp4, "en", 0}, Case{fx::kH264Ac3Mp4, "zh-Hans", 1}}) {
    SCOPED_TRACE(c.fixture);
    // The recorder is reset on each pass, so the first case's end does not count for the second.
    ends = playertest::EndRecorder{};
    DataHelper::setUseIpod(true);
    base::Device::current().setPreferredLanguages(std::vector<std::string>{c.language});
    // The copy sits in the home folder under a "holiday-" name, so it is outside the folders the
    // system player may open, and the alert title can be matched against that name.
    const std::string outside = home.file(std::string("holiday-") + c.fixture);
    std::filesystem::copy_file(testsupport::fixturePath(c.fixture), outside,
                               std::filesystem::copy_options::overwrite_existing);
    startPlay(itemFor(outside));
    // Asserting the decision first shows that the failure comes from opening the item, not from a
    // different path.
    ASSERT_EQ(shared().isusing_sysplay, 1);
    ASSERT_EQ(shared().need_sw_audio, c.engineAudio);
    ASSERT_TRUE(waitFor([&] { return ends.count > 0; })) << "a dead player screen";
    // After the first end, a further second of driver time must bring no second end.
    driver->advance(1.0);
    EXPECT_EQ(ends.count, 1);
    // lastEof false: the play did not end by reaching the end of the file.
    EXPECT_FALSE(ends.lastEof);
    const ui::AlertView* alert = ui::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), std::string("holiday-") + c.fixture) << "the alert names the item";
    EXPECT_EQ(alert->message(), base::Bundle::main().localizedString("TxtSystemPlayerFailed"));
    EXPECT_EQ(screen->avplayer(), nullptr);
    // Either outcome is accepted: the engine thread gone, or iPlaying at 3.
    EXPECT_TRUE(waitFor([&] { return hub().avDecoder()->videoThread() == nullptr || shared().iPlaying == 3; }))
        << "the engine's sound stops with the play";
    // The alert is closed so the next pass sees only its own alert.
    ui::AlertView::visibleAlert()->dismissWithClickedButtonIndex_animated(0, false);
  }
}

struct RefreshCase {
  const char* name;
  bool externalScreen;  // the player's window is on a second display
  int mainHz, externalHz;
  int expected;
};

void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

class ScreenRefreshTest : public PlayerScreenFixture, public ::testing::WithParamInterface<RefreshCase> {
 protected:
  ScreenRefreshTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Virtual) {}
};

// The engine paces its draws by the refresh of the display the player's
// window is on, as the window host read it.
TEST_P(ScreenRefreshTest, TheEngineIsToldTheRefreshOfThePlayersScreen) {
  const RefreshCase& c = GetParam();
  ui::Screen& main = ui::Screen::mainScreen();
  const int savedHz = main.maximumFramesPerSecond();
  // Its destructor puts the window back on the main screen, restores the main screen's rate and
  // unplugs any external screen. This runs even when an ASSERT leaves the test early.
  struct Restore {
    ui::Screen& main;
    int hz;
    ui::Window& window;
    ~Restore() {
      window.setScreen(&main);
      main.setMaximumFramesPerSecond(hz);
      ui::Screen::disconnectAllExternalScreens();
    }
  } restore{main, savedHz, *window};
  main.setMaximumFramesPerSecond(c.mainHz);
  if (c.externalScreen) {
    ui::Screen* tv = ui::Screen::connectExternalScreen({ui::ScreenMode{ui::Size(1280, 720)}});
    tv->setMaximumFramesPerSecond(c.externalHz);
    window->setScreen(tv);
  }
  startPlay(itemFor(testsupport::fixturePath(fx::kH264AacMkv)));
  ASSERT_NE(hub().avDecoder()->videoThread(), nullptr) << "the engine plays the item";
  // MainAt75Hz gives 75. SecondDisplayAt50Hz gives 50, the window's screen rather than the main
  // one at 144. A main rate of 0 falls back to 60.
  EXPECT_EQ(screen->screenRefreshHz(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Displays, ScreenRefreshTest,
                         ::testing::Values(RefreshCase{"MainAt75Hz", false, 75, 0, 75},
                                           RefreshCase{"SecondDisplayAt50Hz", true, 144, 50, 50},
                                           RefreshCase{"UnknownIsTheModelRate", false, 0, 0, 60}),
                         [](const ::testing::TestParamInfo<RefreshCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
