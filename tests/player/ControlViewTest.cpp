// The touch surface over the video: taps, seek drags and volume drags,
// driven through the window as a user's finger would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/DataHelper.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "player/ControlView.h"
#include "tests/support/TempDir.h"

namespace {

using Calls = std::vector<std::string>;

// Writes down every command the surface sends, in order.
class RecordingScreen : public ControlViewDelegate {
 public:
  Calls calls;
  void toggleZoom() override { calls.push_back("toggleZoom"); }
  void stopHideTimer() override { calls.push_back("stopHideTimer"); }
  void startHideTimer() override { calls.push_back("startHideTimer"); }
  void startSeeking() override { calls.push_back("startSeeking"); }
  void forwardByValue(float v) override { calls.push_back(format("forward", v)); }
  void startPlayAfterForward() override { calls.push_back("startPlayAfterForward"); }
  void setIsUpDown(bool on) override { calls.push_back(on ? "upDown:on" : "upDown:off"); }
  void addVolume(float d) override { calls.push_back(format("volume", d)); }

  static std::string format(const char* what, float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%s:%+.2f", what, v);
    return text;
  }
  long count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
};

Calls repeated(const std::string& call, int n) { return Calls(static_cast<size_t>(n), call); }
Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ControlViewTest : public ::testing::Test {
 protected:
  ControlViewTest() {
    loop.makeMain();
    DataHelper::setUserDefaults(&defaults);
    window->addSubview(surface);
    window->makeKeyAndVisible();
    surface->setControllerDel(&screen);
  }
  ~ControlViewTest() override { DataHelper::setUserDefaults(nullptr); }

  // One finger through the window: press at the first point, move through
  // the others, lift at the last.
  void touchPath(const std::vector<ui::Point>& points, int tapCount = 1) {
    window->touchBegan(7, points.front(), tapCount, 0);
    for (size_t i = 1; i < points.size(); ++i) window->touchMoved(7, points[i], 0);
    window->touchEnded(7, points.back(), 0);
  }

  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  testsupport::TempDir home;
  base::UserDefaults defaults{home.path() + "/defaults.plist"};
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 480, 320));
  std::shared_ptr<ControlView> surface = std::make_shared<ControlView>(ui::Rect(0, 0, 480, 320));
  RecordingScreen screen;
  ui::TestDriver driver{*window, &loop};
};

TEST_F(ControlViewTest, HorizontalDragSeeksTwoSecondsPerMoveAndAppliesOnceAtTheEnd) {
  struct Case {
    double toX;
    const char* step;
  } cases[] = {{130, "forward:+2.00"}, {70, "forward:-2.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    screen.calls.clear();
    // 30 points in ten moves of 3.
    ASSERT_EQ(driver.drag({100, 100}, {c.toX, 100}, 10), surface.get());
    EXPECT_EQ(screen.calls,
              (Calls{"startSeeking"} + repeated(c.step, 10) + Calls{"startPlayAfterForward", "upDown:off"}));
    EXPECT_FALSE(surface->isSeeking());
    EXPECT_EQ(surface->curMode(), ControlView::kModeNone);
  }
}

TEST_F(ControlViewTest, VerticalDragChangesTheVolumeByTwoHundredthsPerMove) {
  struct Case {
    double toY;
    const char* step;
  } cases[] = {{60, "volume:+0.02"}, {140, "volume:-0.02"}};  // up is louder
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    screen.calls.clear();
    driver.drag({200, 100}, {200, c.toY}, 8);
    Calls expected;
    for (int i = 0; i < 8; ++i) expected = expected + Calls{"upDown:on", c.step};
    EXPECT_EQ(screen.calls, expected + Calls{"upDown:off"});
  }
}

TEST_F(ControlViewTest, TheFirstDecidedMoveLocksTheDirectionUntilTheFingerLifts) {
  // Starts as a seek and turns downwards: the vertical moves are ignored
  // (only the up/down flag goes out), and the ignored move does not become
  // the previous location: measured from (103,100), the move to (106,110)
  // is vertical, so it is ignored too.
  touchPath({{100, 100}, {103, 100}, {103, 110}, {106, 110}, {106, 130}});
  EXPECT_EQ(screen.calls, (Calls{"startSeeking", "forward:+2.00", "upDown:on", "upDown:on", "upDown:on",
                                 "startPlayAfterForward", "upDown:off"}));

  // Starts as a volume drag and turns sideways: no seek at all.
  screen.calls.clear();
  touchPath({{100, 100}, {100, 96}, {120, 96}, {140, 96}});
  EXPECT_EQ(screen.calls, (Calls{"upDown:on", "volume:+0.02", "upDown:off"}));

  // The lock is per touch: the next touch may go the other way.
  screen.calls.clear();
  touchPath({{100, 100}, {103, 100}});
  EXPECT_EQ(screen.count("startSeeking"), 1);
}

TEST_F(ControlViewTest, DiagonalAndStillMovesSendNothing) {
  // A still move gives ratios of 1; a 45-degree move too; a move only 1.5
  // times longer on one axis is not decided either.
  touchPath({{100, 100}, {100, 100}, {105, 105}, {110, 112}, {125, 122}});
  EXPECT_EQ(screen.calls, (Calls{"upDown:off"}));
  EXPECT_EQ(surface->curMode(), ControlView::kModeNone);
}

TEST_F(ControlViewTest, WithGesturesOffDragsDoNothingButTapsStillWork) {
  DataHelper::setUseGesture(false);
  driver.drag({100, 100}, {160, 100}, 10);
  driver.drag({100, 100}, {100, 40}, 10);
  EXPECT_EQ(screen.calls, (Calls{"upDown:off", "upDown:off"}));

  screen.calls.clear();
  ASSERT_TRUE(driver.doubleTap(surface.get()));
  EXPECT_EQ(screen.calls, (Calls{"startHideTimer", "upDown:off", "toggleZoom", "stopHideTimer", "upDown:off"}));

  // Turned back on, the very next move counts: the setting is read per move.
  DataHelper::setUseGesture(true);
  screen.calls.clear();
  driver.drag({100, 100}, {106, 100}, 2);
  EXPECT_EQ(screen.count("forward:+2.00"), 2);
}

TEST_F(ControlViewTest, SingleTapStartsTheHideTimerAndDoubleTapZoomsInstead) {
  ASSERT_TRUE(driver.tap(surface.get()));
  EXPECT_EQ(screen.calls, (Calls{"startHideTimer", "upDown:off"}));

  screen.calls.clear();
  ASSERT_TRUE(driver.doubleTap(surface.get()));
  // The first tap starts the timer, the second stops it: the controls do
  // not toggle, the zoom does.
  EXPECT_EQ(screen.calls, (Calls{"startHideTimer", "upDown:off", "toggleZoom", "stopHideTimer", "upDown:off"}));
}

TEST_F(ControlViewTest, TheEndOfADragIsNoTapButAFingerThatBarelyMovedStillTaps) {
  driver.drag({100, 100}, {130, 100}, 10);
  EXPECT_EQ(screen.count("startHideTimer"), 0);

  screen.calls.clear();
  touchPath({{100, 100}, {102, 101}, {101, 100}});  // a wobble inside the tap slop
  EXPECT_EQ(screen.count("startHideTimer"), 1);
}

TEST_F(ControlViewTest, ACancelledSeekIsStillAppliedSoPlaybackDoesNotStayPaused) {
  window->touchBegan(3, {100, 100}, 1, 0);
  window->touchMoved(3, {94, 100}, 0);
  window->touchCancelled(3, 0);
  EXPECT_EQ(screen.calls, (Calls{"startSeeking", "forward:-2.00", "startPlayAfterForward", "upDown:off"}));
  EXPECT_FALSE(surface->isSeeking());
  EXPECT_EQ(surface->curMode(), ControlView::kModeNone);
}

TEST_F(ControlViewTest, WithoutAPlayerScreenTouchesAreHarmless) {
  surface->setControllerDel(nullptr);
  driver.drag({100, 100}, {160, 100}, 10);
  driver.drag({100, 100}, {100, 40}, 10);
  ASSERT_TRUE(driver.doubleTap(surface.get()));
  EXPECT_TRUE(screen.calls.empty());
  EXPECT_FALSE(surface->isSeeking());
}

TEST(ControlViewLayout, LayoutsCanPlaceTheSurface) {
  ControlView::registerLayoutClass();
  ui::LayoutOwner owner;
  std::shared_ptr<ControlView> field;
  owner.outlet("controlView", field);
  std::string error;
  auto root = ui::LayoutLoader::loadString(
      R"({"view": {"subviews": [{"class": "ControlView", "outlet": "controlView", "frame": [0, 0, 40, 30]}]}})",
      "test.json", owner, &error);
  ASSERT_TRUE(root) << error;
  ASSERT_TRUE(field);
  EXPECT_EQ(field->frame().width(), 40);
}

}  // namespace
