// The player presenter: its stream history in the settings store, one
// entry per address, and the player it shows in a navigation controller of
// its own, closed when the play ends.

#include <gtest/gtest.h>

#include "media/ResourceObject.h"
#include "network/VideoSwitcher.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "tests/app/TestHome.h"
#include "tests/player/screen/PlayerScreenFixture.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

// Builds a stream entry with no group. The type defaults to 1, the same type stored entries
// without one come back with.
std::shared_ptr<ResourceObject> stream(const std::string& name, const std::string& address, int type = 1) {
  return ResourceObject::init_withAddress_withGroup_withType(name, address, std::nullopt, type);
}

// name|address|type for each entry, in order.
std::vector<std::string> entries(const VideoSwitcher& switcher) {
  // Flattens each entry to name|address|type, with - for an absent name or address, so whole lists
  // compare as plain strings.
  std::vector<std::string> out;
  for (const auto& r : switcher.historyList())
    out.push_back(r->resourceName().value_or("-") + "|" + r->resourceAddress().value_or("-") + "|" +
                  std::to_string(r->rscType()));
  return out;
}

// addHistoryRecord returns whether it added the entry: an address already present is refused
// whatever its name, addresses compare case-sensitively, and null is refused.
TEST(VideoSwitcherHistoryTest, OneEntryPerAddressKeptInTheSettingsStore) {
  testsupport::TestHome home;
  VideoSwitcher switcher;
  EXPECT_TRUE(switcher.addHistoryRecord(stream("One", "http://127.0.0.1/a")));
  EXPECT_FALSE(switcher.addHistoryRecord(stream("Renamed", "http://127.0.0.1/a"))) << "same address: the first stays";
  EXPECT_TRUE(switcher.addHistoryRecord(stream("Two", "http://127.0.0.1/A"))) << "addresses compare exactly";
  EXPECT_TRUE(switcher.addHistoryRecord(stream("Radio", "http://127.0.0.1/r.mp3", 2)));
  EXPECT_FALSE(switcher.addHistoryRecord(stream("One", "http://127.0.0.1/A")));
  EXPECT_FALSE(switcher.addHistoryRecord(nullptr));
  const std::vector<std::string> expected{"One|http://127.0.0.1/a|1", "Two|http://127.0.0.1/A|1",
                                          "Radio|http://127.0.0.1/r.mp3|2"};
  EXPECT_EQ(entries(switcher), expected);

  // Nothing stored yet: reading leaves the list as it is.
  switcher.readHistory();
  EXPECT_EQ(entries(switcher), expected);

  // saveHistory writes the list under history140; reopening the settings from disk shows it
  // reached the file.
  switcher.saveHistory();
  EXPECT_TRUE(home.reopenDefaults()->arrayForKey("history140")) << "written through to the settings file";
  VideoSwitcher later;
  // Added before reading, so the result shows whether readHistory keeps entries already in memory.
  later.addHistoryRecord(stream("Stale", "http://127.0.0.1/stale"));
  later.readHistory();
  EXPECT_EQ(entries(later), expected) << "the stored history replaces the list";
}

// readHistory keeps only dictionaries with a non-empty string address. A missing name stays absent
// and a missing type becomes 1. A second entry with an address already read is dropped, as are
// plain strings and numbers.
TEST(VideoSwitcherHistoryTest, StoredEntriesThatAreNotStreamsAreLeftOut) {
  testsupport::TestHome home;
  base::Value::Dictionary good{
      {"name", base::Value("Good")}, {"address", base::Value("http://127.0.0.1/g")}, {"type", base::Value(2)}};
  base::Value::Dictionary again{{"name", base::Value("Again")}, {"address", base::Value("http://127.0.0.1/g")}};
  base::Value::Dictionary noName{{"address", base::Value("http://127.0.0.1/n")}};
  base::Value::Dictionary noAddress{{"name", base::Value("Lost")}};
  base::Value::Dictionary emptyAddress{{"name", base::Value("Empty")}, {"address", base::Value("")}};
  base::Value::Dictionary wrongKinds{{"name", base::Value(7)}, {"address", base::Value(8)}};
  // Stores a mixed array: a bare string, a number and each of the dictionary shapes above.
  home.defaults().set("history140", base::Value(base::Value::Array{
                                        base::Value("http://127.0.0.1/plain-text"), base::Value(good),
                                        base::Value(again), base::Value(noName), base::Value(noAddress),
                                        base::Value(emptyAddress), base::Value(wrongKinds), base::Value(42)}));
  VideoSwitcher switcher;
  switcher.readHistory();
  EXPECT_EQ(entries(switcher), (std::vector<std::string>{"Good|http://127.0.0.1/g|2", "-|http://127.0.0.1/n|1"}));

  // A stored empty history is a history: it empties the list.
  home.defaults().set("history140", base::Value(base::Value::Array{}));
  switcher.readHistory();
  EXPECT_TRUE(switcher.historyList().empty());
}

// Runs on the real clock, with the switcher as the window's root so it can present the player.
class VideoSwitcherPlayTest : public playertest::PlayerScreenFixture {
 protected:
  VideoSwitcherPlayTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real) {}
  void SetUp() override { ui::ViewController::setRootViewController(*window, switcher); }
  void TearDown() override {
    // Hands the player still shown, if any, to the fixture as its screen before the fixture's own
    // teardown runs.
    screen = asPlayer(switcher->shownPlayer());
    PlayerScreenFixture::TearDown();
  }
  // Null when nothing is presented, or when what is presented is not a navigation controller.
  ui::NavigationController* shownNav() {
    return dynamic_cast<ui::NavigationController*>(switcher->presentedViewController());
  }
  std::shared_ptr<VideoSwitcher> switcher = std::make_shared<VideoSwitcher>();
};

TEST_F(VideoSwitcherPlayTest, EachPlayGetsANewPlayerThatClosesAtTheEnd) {
  openedPlayersOnVirtualClock();
  // Held weakly so that keeping the first player for comparison does not keep it alive; if it has
  // gone, lock() is null and the inequality still holds.
  std::weak_ptr<VideoDisplayViewController> first;
  for (int play = 0; play < 2; ++play) {
    SCOPED_TRACE(play);
    switcher->startToVideoView(itemFor(testsupport::fixturePath(fx::kTinyH264AacMkv)));
    const std::shared_ptr<VideoDisplayViewController> player = asPlayer(switcher->shownPlayer());
    ASSERT_NE(player, nullptr);
    ui::NavigationController* nav = shownNav();
    ASSERT_NE(nav, nullptr) << "shown inside a navigation controller";
    EXPECT_EQ(nav->topViewController(), player.get());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    if (play == 0)
      first = player;
    else
      EXPECT_NE(player, first.lock()) << "a new player screen each time";
    // Waits up to 20 s for ishared() to exist and report iPlaying as 1, before waiting for the
    // end.
    ASSERT_TRUE(waitFor([&] { return player->ishared() && player->ishared()->iPlaying == 1; }, 20s));
    // The 3-second clip plays out and the presenter closes the player.
    ASSERT_TRUE(playUntil([&] { return switcher->presentedViewController() == nullptr; }, 30s));
  }
}

// After a resize, the view's frame must equal the new size with its origin still at 0,0.
TEST_F(VideoSwitcherPlayTest, SizeChangeKeepsTheViewAtTheOrigin) {
  switcher->view();
  switcher->adjustFrameSize({500, 300});
  EXPECT_EQ(switcher->view()->frame(), ui::Rect(0, 0, 500, 300));
}

}  // namespace
