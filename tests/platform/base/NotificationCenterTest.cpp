/*
 * Checks NotificationCenter delivery by name with an attached object, removal by id or by owner,
 * including removal during a post, and delivery to the main RunLoop thread of posts made on
 * another thread.
 */
#include "platform/base/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/RunLoop.h"

using base::Notification;
using base::NotificationCenter;

TEST(NotificationCenter, DeliversToObserversOfTheNameWithTheObject) {
  NotificationCenter center;
  std::vector<std::string> seen;
  center.addObserver(nullptr, "UploadingStarted", [&](const Notification& n) {
    ASSERT_NE(n.objectAs<std::string>(), nullptr);
    seen.push_back("started " + *n.objectAs<std::string>());
  });
  center.addObserver(nullptr, "UploadingProgress",
                     [&](const Notification& n) { seen.push_back("progress " + *n.objectAs<std::string>()); });
  // An empty name observes every post, so it also sees "Other", which has no observer of its own.
  center.addObserver(nullptr, "", [&](const Notification& n) { seen.push_back("any " + n.name); });
  center.post("UploadingStarted", std::string("movie.mkv"));
  center.post("Other");
  EXPECT_EQ(seen, (std::vector<std::string>{"started movie.mkv", "any UploadingStarted", "any Other"}));
}

// The first observer removes the second during the same post, so the second is never called.
// Removing by &owner then drops the first, so the second post reaches no observer.
TEST(NotificationCenter, RemovedObserversAreNotCalledEvenMidPost) {
  NotificationCenter center;
  int owner = 0;
  int calls = 0;
  NotificationCenter::ObserverId second = 0;
  center.addObserver(&owner, "n", [&](const Notification&) {
    ++calls;
    center.removeObserver(second);
  });
  second = center.addObserver(nullptr, "n", [&](const Notification&) { ++calls; });
  center.post("n");
  EXPECT_EQ(calls, 1);
  center.removeObserver(&owner);
  center.post("n");
  EXPECT_EQ(calls, 1);
}

// A Virtual-clock loop is made the main loop; the worker's post must run its observer on this
// thread, not the worker's.
TEST(NotificationCenter, PostFromAWorkerIsDeliveredOnTheMainThread) {
  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  loop.makeMain();
  NotificationCenter center;
  std::thread::id deliveredOn;
  center.addObserver(nullptr, "n", [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    center.post("n");
    posted = true;
  });
  // posted becomes true only after post returns in the worker, so the loop keeps turning until
  // then.
  EXPECT_TRUE(loop.runUntil([&] { return posted.load(); }, std::chrono::seconds(30)));
  if (!posted) loop.shutdown();  // releases the worker so the join ends
  worker.join();
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}
