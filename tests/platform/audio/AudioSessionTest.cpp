/*
 * Checks that a route change reported from another thread reaches its listener on the main loop's
 * thread, carrying the reason as an integer and the old route's name, and that a removed listener
 * hears no further change.
 */
#include "platform/audio/AudioSession.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/RunLoop.h"

TEST(AudioSession, RouteChangeReachesListenersOnTheMainThreadWithItsReason) {
  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  loop.makeMain();
  audio::AudioSession session;
  std::vector<int64_t> reasons;
  std::string oldRoute;
  std::thread::id calledOn;
  auto id = session.addRouteChangeListener([&](const base::Value::Dictionary& info) {
    reasons.push_back(*info.at("OutputDeviceDidChange_Reason").asInteger());
    oldRoute = *info.at("OutputDeviceDidChange_OldRoute").asString();
    calledOn = std::this_thread::get_id();
  });
  std::atomic<bool> done{false};
  std::thread device([&] {
    session.routeChanged(audio::AudioSession::kReasonOldDeviceUnavailable, "Headphone");
    done = true;
  });
  // The loop turns until the device thread has returned from routeChanged; the listener should
  // have run on this thread by then.
  EXPECT_TRUE(loop.runUntil([&] { return done.load(); }, std::chrono::seconds(30)));
  if (!done) loop.shutdown();  // releases the device thread so the join ends
  device.join();
  EXPECT_EQ(reasons, std::vector<int64_t>{2});
  EXPECT_EQ(oldRoute, "Headphone");
  EXPECT_EQ(calledOn, std::this_thread::get_id());

  session.removeRouteChangeListener(id);
  session.routeChanged(audio::AudioSession::kReasonNewDeviceAvailable, "Speaker");
  EXPECT_EQ(reasons.size(), 1u);
}
