// Remote-control events: one entry point, delivered to the controller that
// is first responder while the application receives them.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/ControllerTestSupport.h"

namespace {

using namespace ui;

// The empty layout name gives a plain view. responds controls canBecomeFirstResponder, received
// records subtype numbers, and onEvent lets a test act in the middle of handling.
class PlayerLike : public ViewController {
 public:
  PlayerLike() : ViewController(std::string()) {}
  bool canBecomeFirstResponder() override { return responds; }
  void remoteControlReceivedWithEvent(Event* event) override {
    // ASSERT aborts the handler on a wrong event type, so a non-remote event is never recorded.
    ASSERT_EQ(event->type(), EventType::RemoteControl);
    EXPECT_TRUE(event->allTouches().empty());
    received.push_back(static_cast<int>(event->subtype()));
    if (onEvent) onEvent();
  }
  bool responds = true;
  std::vector<int> received;
  std::function<void()> onEvent;
};

using RemoteControl = uitest::ControllerFixture;

TEST_F(RemoteControl, EventsReachTheFirstResponderWithTheirSubtype) {
  auto& app = Application::sharedApplication();
  auto player = std::make_shared<PlayerLike>();
  ASSERT_TRUE(player->becomeFirstResponder());
  EXPECT_TRUE(player->isFirstResponder());
  // A first responder alone is not enough: delivery returns false until the application begins
  // receiving.
  EXPECT_FALSE(app.deliverRemoteControlEvent(EventSubtype::RemoteControlPlay));  // not asked for yet
  app.beginReceivingRemoteControlEvents();
  for (auto s : {EventSubtype::RemoteControlPlay, EventSubtype::RemoteControlPause, EventSubtype::RemoteControlStop,
                 EventSubtype::RemoteControlTogglePlayPause, EventSubtype::RemoteControlNextTrack,
                 EventSubtype::RemoteControlPreviousTrack}) {
    EXPECT_TRUE(app.deliverRemoteControlEvent(s));
  }
  // The six subtypes arrive in order and are numbered 100 to 105.
  EXPECT_EQ(player->received, (std::vector<int>{100, 101, 102, 103, 104, 105}));
  app.endReceivingRemoteControlEvents();
  EXPECT_FALSE(app.deliverRemoteControlEvent(EventSubtype::RemoteControlPlay));
  EXPECT_EQ(player->received.size(), 6u);
}

// Delivery succeeds only for a controller that agreed to become first responder, is owned by a
// shared_ptr, and is still alive.
TEST_F(RemoteControl, OnlyAWillingLivingControllerReceives) {
  auto& app = Application::sharedApplication();
  app.beginReceivingRemoteControlEvents();
  EXPECT_FALSE(app.deliverRemoteControlEvent(EventSubtype::RemoteControlPlay));  // nobody

  auto unwilling = std::make_shared<PlayerLike>();
  unwilling->responds = false;
  EXPECT_FALSE(unwilling->becomeFirstResponder());
  PlayerLike unshared;  // not held by a shared_ptr: cannot be reached safely
  EXPECT_FALSE(unshared.becomeFirstResponder());

  auto first = std::make_shared<PlayerLike>();
  auto second = std::make_shared<PlayerLike>();
  ASSERT_TRUE(first->becomeFirstResponder());
  ASSERT_TRUE(second->becomeFirstResponder());  // takes over
  EXPECT_FALSE(first->isFirstResponder());
  // Resigning returns false for a controller that is no longer first responder.
  EXPECT_FALSE(first->resignFirstResponder());
  app.deliverRemoteControlEvent(EventSubtype::RemoteControlPause);
  EXPECT_TRUE(first->received.empty());
  EXPECT_EQ(second->received, std::vector<int>{101});

  ASSERT_TRUE(second->resignFirstResponder());
  // After the only first responder resigns, the event has no receiver and delivery reports false.
  EXPECT_FALSE(app.deliverRemoteControlEvent(EventSubtype::RemoteControlPause));

  ASSERT_TRUE(first->becomeFirstResponder());
  first.reset();  // gone: no call into freed memory
  EXPECT_EQ(app.firstResponderController(), nullptr);
  EXPECT_FALSE(app.deliverRemoteControlEvent(EventSubtype::RemoteControlPause));
}

TEST_F(RemoteControl, AReceiverMayLetGoOfItselfWhileHandlingTheEvent) {
  auto& app = Application::sharedApplication();
  app.beginReceivingRemoteControlEvents();
  auto player = std::make_shared<PlayerLike>();
  ASSERT_TRUE(player->becomeFirstResponder());
  std::weak_ptr<PlayerLike> watch = player;
  PlayerLike* raw = player.get();
  // The handler drops the test's only visible reference. watch not expiring inside the call shows
  // some other strong reference keeps the player alive until delivery returns, so raw stays valid
  // for resignFirstResponder.
  raw->onEvent = [&] {
    player.reset();  // its owner drops it (a dismissal) mid-call
    EXPECT_FALSE(watch.expired());
    raw->resignFirstResponder();
  };
  EXPECT_TRUE(app.deliverRemoteControlEvent(EventSubtype::RemoteControlStop));
  EXPECT_TRUE(watch.expired());
}

}  // namespace
