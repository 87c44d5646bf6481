// Where a play starts, the chain of remuxed segments, restarts and the one
// end report.
#include <filesystem>
#include <utility>

#include "platform/base/AppPaths.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ControllerDriver.h"
#include "tests/player/screen/PlayerScreenFixture.h"

namespace {

namespace fx = testsupport::fixtures;
using playertest::PlayerScreenFixture;

// Drives the player screen on a virtual clock through where a play starts, the remux path's chain
// of segments, its failures, decode switches and the single end report each play gives its
// delegate. Tests hand an item over with startPlay, which advances the test driver past the 0.5 s
// start timer. segmentEnds stands in for the system player finishing a segment, and the fixture's
// EndRecorder counts the ends. ResumeTest runs a table of stored positions against the remember
// setting and the file's length. PlayNext starts a new play from inside playEnded, to show that a
// queued report from the stopped play does not end it.
class PlaybackLifeTest : public PlayerScreenFixture {
 protected:
  PlaybackLifeTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Virtual) {}
  // The system player's end of the current item, as its view reports it
  // (a segment lasts minutes; the view's own end report is tested with it).
  void segmentEnds() {
    driver->advance(1.5);  // past the 1 s guard against a doubled end
    // Called directly, as the view would call it; each call here ends one segment.
    screen->AvPlayerPlaybackDidFinish();
  }
};

// One row of the resume table: stored is the item's saved position in seconds and starts is where
// the play is expected to begin.
struct ResumeCase {
  const char* name;
  // Value given to DataHelper::setUseRemember; the RememberOff row shows that off means starting
  // at 0.
  bool remember;
  int stored;                             // the item's position when handed over
  int starts;                             // where the engine starts, seconds
  const char* fixture = fx::kH264AacMkv;  // 4 s long
  int ishw = 0;                           // 1: the remux path
};
// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class ResumeTest : public PlaybackLifeTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, StartsWhereTheRulesSay) {
  const ResumeCase& c = GetParam();
  // Written before the item is handed over, so the start position is chosen under this setting.
  DataHelper::setUseRemember(c.remember);
  auto item = itemFor(testsupport::fixturePath(c.fixture), c.stored, c.ishw);
  startPlay(item);
  ASSERT_EQ(shared().needtrancode, c.ishw) << "the path asked for";
  EXPECT_EQ(item->currentTime(), c.starts);
  if (c.ishw == 0) {
    // seektime is in milliseconds: the Remembered row, stored 2, expects 2000.
    EXPECT_EQ(shared().seektime, c.starts * 1000) << "the engine starts at the item's position";
  } else {
    // The segment and the engine's sound start at the first packet copied.
    EXPECT_EQ(screen->segmentsStarted(), 1);
    // The segment's start in ms is cut to whole seconds, so a first copied packet a fraction past
    // the stored second still matches.
    EXPECT_EQ(screen->mp4StartTimeMs() / 1000, c.starts) << "the first segment starts at the item's position";
    // The engine seeks to the segment's exact start in ms, so sound and picture begin at the same
    // packet.
    EXPECT_EQ(shared().seektime, screen->mp4StartTimeMs());
    EXPECT_GT(screen->mp4EndTime(), screen->mp4StartTime()) << "the segment ends after it starts";
  }
}

// A file whose length is unknown has no end to be stored at: it resumes.
INSTANTIATE_TEST_SUITE_P(Rules, ResumeTest,
                         ::testing::Values(ResumeCase{"Remembered", true, 2, 2}, ResumeCase{"RememberOff", false, 2, 0},
                                           ResumeCase{"AtTheEnd", true, 4, 0}, ResumeCase{"PastTheEnd", true, 9, 0},
                                           ResumeCase{"LengthUnknown", true, 2, 2, fx::kUnknownLengthMkv},
                                           ResumeCase{"LengthUnknownRemuxed", true, 2, 2, fx::kUnknownLengthMkv, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The long fixture remuxed from 0 plays as 300 s segments: 0 to 300, 300 to 600, then 600 to 620,
// where the item ends. Only the third end reaches the delegate.
TEST_F(PlaybackLifeTest, SegmentsFollowOnAndTheLastEndsThePlay) {
  auto item = itemFor(testsupport::fixturePath(fx::kLongH264AacMkv), 0, 1);
  startPlay(item);
  ASSERT_EQ(shared().needtrancode, 1);
  ASSERT_NE(screen->avplayer(), nullptr);
  // Kept only to compare addresses after the next segment starts.
  const AVPlayerView* view = screen->avplayer().get();
  EXPECT_EQ(screen->mp4StartTime(), 0);
  EXPECT_EQ(screen->mp4EndTime(), 300);
  EXPECT_NE(hub().avDecoder()->videoThread(), nullptr) << "the engine plays the sound";

  segmentEnds();
  EXPECT_EQ(screen->segmentsStarted(), 2);
  EXPECT_EQ(screen->mp4StartTime(), 300) << "the next segment starts at the previous end";
  // The ms start may lie up to one second past 300000: the segment starts at the first packet
  // copied, at or after 300 s.
  EXPECT_GE(screen->mp4StartTimeMs(), 300000);
  EXPECT_LT(screen->mp4StartTimeMs(), 301000);
  EXPECT_EQ(screen->avplayer().get(), view) << "later segments reuse the system player's view";
  EXPECT_FALSE(screen->isReInit()) << "the segment runs: its end counts again";
  EXPECT_EQ(ends.count, 0);

  segmentEnds();
  EXPECT_EQ(screen->mp4StartTime(), 600);
  EXPECT_EQ(screen->mp4EndTime(), 620) << "the last segment ends with the item";
  EXPECT_EQ(ends.count, 0);

  // After the third end the play is over: the engine and the system player view are released and
  // the stored position goes back to 0.
  segmentEnds();
  EXPECT_EQ(ends.count, 1);
  EXPECT_EQ(screen->segmentsStarted(), 3);
  EXPECT_EQ(hub().avDecoder()->videoThread(), nullptr) << "the last segment stops the engine";
  EXPECT_EQ(screen->avplayer(), nullptr);
  EXPECT_EQ(item->currentTime(), 0) << "an item played to its end starts again from the beginning";
  // Running the loop on catches any late report that would add a second end.
  loop.runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(ends.count, 1);
}

// segmentEnds waits 1.5 s before the first end, but the second call comes at once, inside the 1 s
// guard. It is ignored, so only 2 segments have started.
TEST_F(PlaybackLifeTest, ADoubledSystemPlayerEndIsHandledOnce) {
  auto item = itemFor(testsupport::fixturePath(fx::kLongH264AacMkv), 0, 1);
  startPlay(item);
  segmentEnds();
  screen->AvPlayerPlaybackDidFinish();  // within 1 s of the last
  EXPECT_EQ(screen->segmentsStarted(), 2);
}

TEST_F(PlaybackLifeTest, FailedRemuxFallsBackToSoftwareNextTime) {
  // Caches under a plain file: the segment cannot be written.
  base::AppPaths paths = base::AppPaths::current();
  const std::string blocker = home.file("blocker");
  testsupport::writeFile(blocker, "x");
  paths.caches = blocker + "/Caches";
  base::AppPaths::setCurrent(paths);
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv), 0, 1);
  startPlay(item);
  // A caches folder under a plain file cannot be created, so the segment write fails. The play
  // ends at once with one report, and the item is switched to software.
  EXPECT_EQ(ends.count, 1);
  EXPECT_EQ(item->ishw(), 0) << "the next play takes the software path";
  EXPECT_EQ(hub().avDecoder()->videoThread(), nullptr);
}

// The segment is written but is smaller than kMinRemuxBytes. The play ends, yet unlike a failed
// write the item keeps ishw 1.
TEST_F(PlaybackLifeTest, TinySegmentStopsAndKeepsTheChoice) {
  auto item = itemFor(testsupport::fixturePath(fx::kTinyH264AacMkv), 0, 1);
  startPlay(item);
  const float size = DataHelper::getFileSizeByName(DataHelper::getHDFile0());
  ASSERT_GT(size, 0.0f) << "the segment was written";
  ASSERT_LT(size, VideoDisplayViewController::kMinRemuxBytes);
  EXPECT_EQ(ends.count, 1);
  EXPECT_EQ(item->ishw(), 1);
}

// Starts on software (ishw 0), then switches with the HW button and confirms the alert. The
// stopped software play's own queued end report must be dropped, and only the restarted remux
// play's end counts.
TEST_F(PlaybackLifeTest, DecodeSwitchRestartsAndDropsTheStoppedPlaysReport) {
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv), 0, 0);
  startPlay(item);
  ASSERT_EQ(screen->showtranscode(), 1);
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1; }));
  screen->btnHWClick();
  // answerAlert(0) taps the alert's first button, which confirms the switch here.
  ASSERT_TRUE(ui::ControllerDriver(*driver).answerAlert(0));
  EXPECT_EQ(item->ishw(), 1);
  EXPECT_TRUE(screen->isReInit());
  loop.runPending();  // the stopped software play's report arrives here
  EXPECT_EQ(ends.count, 0);
  // Crossing the 0.5 s start timer restarts the play on the remux path.
  driver->advance(0.5);
  EXPECT_EQ(shared().needtrancode, 1) << "restarted on the remux path";
  EXPECT_FALSE(screen->isReInit());
  segmentEnds();  // the 4 s item is one segment
  EXPECT_EQ(ends.count, 1) << "the restarted play's end is reported";
}

// The demuxer reads the 4 s item to its end within its first second: Done
// then is a stop, not the end of the play.
TEST_F(PlaybackLifeTest, DoneAfterTheLastPacketWasReadIsNotAnEnd) {
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv));
  startPlay(item);
  ASSERT_EQ(shared().need_sw_video, 1);
  ASSERT_TRUE(waitFor([&] { return shared().iEof == 1; })) << "the input is read to its end";
  // display_pts is in ms: under 3000 into the 4 s item means pictures are still waiting to be
  // shown.
  ASSERT_LT(shared().display_pts, 3000) << "while pictures are still to be shown";
  // Done here gives one report with eof false, although the input was read to its end.
  screen->dismiss();
  ASSERT_EQ(ends.count, 1);
  EXPECT_FALSE(ends.lastEof) << "stopped before its last picture: not played to the end";
}

// A remux play (ishw 1) is switched to software and run to its end on the virtual play clock; the
// restarted play must report eof true exactly once.
TEST_F(PlaybackLifeTest, RestartedSoftwarePlayReportsItsEnd) {
  // The workers pace on the virtual clock, so playUntil runs the 4 s item to its end within 15 s
  // of clock time without waiting in real time.
  playOnVirtualClock();
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv), 0, 1);
  startPlay(item);
  screen->btnHWClick();
  ASSERT_TRUE(ui::ControllerDriver(*driver).answerAlert(0));
  driver->advance(0.5);
  ASSERT_EQ(shared().need_sw_video, 1);
  ASSERT_TRUE(playUntil([&] { return ends.count > 0; }, std::chrono::seconds(15)));
  EXPECT_TRUE(ends.lastEof);
  EXPECT_EQ(item->currentTime(), 0) << "played to its end: the next play starts at 0";
  // Extra loop time catches a second, late report.
  loop.runFor(std::chrono::milliseconds(200));
  EXPECT_EQ(ends.count, 1);
}

// Local paths become file URLs with space, #, % and ? percent-encoded (%20, %23, %25, %3F) and
// non-ASCII bytes written as %XX. http and https addresses pass through unchanged, spaces, queries
// and fragments included.
TEST(SystemPlayerUrl, PathsBecomeFileAddressesAndAddressesStay) {
  struct Case {
    const char* path;
    const char* url;
  };
  for (const Case& c :
       {Case{"/m/a.mp4", "file:///m/a.mp4"}, Case{"/m/a #1 100%?.mp4", "file:///m/a%20%231%20100%25%3F.mp4"},
        Case{"/m/\xe4\xbd\xa0.mp4", "file:///m/%E4%BD%A0.mp4"},
        Case{"http://host:8080/live/a b.mp4", "http://host:8080/live/a b.mp4"},
        Case{"https://host/v.mp4?x=1#t", "https://host/v.mp4?x=1#t"}})
    EXPECT_EQ(VideoDisplayViewController::systemPlayerUrlFor(c.path), c.url) << c.path;
}

TEST_F(PlaybackLifeTest, PathsWithSpecialCharactersBecomeOneFileAddress) {
  // With setUseIpod on, this mp4 goes to the system player view, which the checks below need.
  DataHelper::setUseIpod(true);
  const std::string odd = home.file("a #1 100%?.mp4");
  std::filesystem::copy_file(testsupport::fixturePath(fx::kH264AacMp4), odd);
  // The copy lives in the temporary home, outside the folders the fixture allows, so home is
  // allowed here too.
  avplayer::UriPolicy::shared().setAllowedFolders({home.path(), base::AppPaths::current().caches});
  startPlay(itemFor(odd));
  ASSERT_NE(screen->avplayer(), nullptr);
  // The encoded name inside the view's URL shows the whole path was encoded as one file address.
  EXPECT_NE(screen->avplayer()->url().find("a%20%231%20100%25%3F.mp4"), std::string::npos) << screen->avplayer()->url();
  ASSERT_TRUE(waitFor([&] { return screen->avplayer()->isPlaying(); }));
}

}  // namespace

namespace {

// Starts the next item from inside playEnded, as a library playing a
// whole folder does.
struct PlayNext : playertest::EndRecorder {
  // Set by the test; playEnded uses it only while next is set.
  VideoDisplayViewController* screen = nullptr;
  // std::exchange clears it, so only the first end after it is set starts this item.
  std::shared_ptr<MediaItem> next;
  void playEnded(bool eof) override {
    EndRecorder::playEnded(eof);
    if (next) screen->StartPlayvideoUsingTimer(std::exchange(next, nullptr));
  }
};

// Done reports one end at once, and PlayNext starts the next item from that report. The stopped
// engine's own report, still queued, must not count as the next play's end.
TEST_F(PlaybackLifeTest, TheStoppedPlaysReportDoesNotEndTheNextPlay) {
  PlayNext chain;
  chain.screen = screen.get();
  screen->setVideoDelegate(&chain);
  startPlay(itemFor(testsupport::fixturePath(fx::kH264AacMkv)));
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1; }));
  chain.next = itemFor(testsupport::fixturePath(fx::kH264AacMkv));
  screen->dismiss();  // Done: reported now; the engine's own report is queued
  ASSERT_EQ(chain.count, 1);
  loop.runPending();
  EXPECT_EQ(chain.count, 1) << "the stopped play's report must not end the next one";
  driver->advance(0.5);
  EXPECT_NE(hub().avDecoder()->videoThread(), nullptr) << "the next item plays";
  // Puts the fixture's recorder back before chain goes out of scope, so TearDown's stop does not
  // call a destroyed delegate.
  screen->setVideoDelegate(&ends);
}

}  // namespace
