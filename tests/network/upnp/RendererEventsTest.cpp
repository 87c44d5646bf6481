#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "network/PlayBack.h"
#include "platform/upnp/ControlPoint.h"
#include "tests/network/upnp/PrivateNetwork.h"
#include "tests/network/upnp/StubServer.h"
#include "tests/support/LogCapture.h"

namespace {

constexpr char kStoppedLine[] = "Event: 'STOPPED', Play next track of playlist.";

// fake_renderer.py on the private network: a renderer that takes
// subscriptions and sends the notifications a test asks for.
class FakeRenderer : public upnptest::StubServer {
 public:
  explicit FakeRenderer(int number, const std::vector<std::string>& options = {})
      : StubServer("fake_renderer.py", arguments(number, options)), udn_("uuid:renderer-" + std::to_string(number)) {}

  // The renderer as the control point found it; null when it was not.
  std::shared_ptr<const upnp::Device> describe() const { return upnptest::foundDevice(udn_); }
  // Has the renderer send one NOTIFY; answers the status it got (0: none).
  int notify(const std::string& body, const std::vector<std::string>& headers = {}) const {
    std::vector<std::string> argv{"curl", "-s", "-m", "30", "--data-binary", body};
    for (const auto& header : headers) argv.insert(argv.end(), {"-H", header});
    argv.push_back(address("/send"));
    std::string out;
    return testsupport::Subprocess::run(argv, &out) == 0 && !out.empty() ? std::stoi(out) : -1;
  }
  std::string state() const {
    std::string out;
    testsupport::Subprocess::run({"curl", "-s", "-m", "10", address("/state")}, &out);
    return out;
  }
  // Subscriptions are made and ended on the control point's thread: waits
  // until the renderer's state shows `text` and the control point holds
  // `subscriptions`.
  bool reaches(const std::string& text, size_t subscriptions,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return waitFor(limit, [&] {
      return state().find(text) != std::string::npos &&
             upnp::ControlPoint::shared().subscriptionCount() == subscriptions;
    });
  }
  // Waits until the renderer has counted at least `least` of `what` (for
  // example "renewals"): renewals go on every half period, so by the time
  // the state is read there may be more than one.
  bool counts(const std::string& what, int least, std::chrono::milliseconds limit) const {
    return waitFor(limit, [&] {
      const std::string now = state();
      const auto at = now.find(what + "=");
      return at != std::string::npos && std::atoi(now.c_str() + at + what.size() + 1) >= least;
    });
  }

 private:
  template <typename Done>
  static bool waitFor(std::chrono::milliseconds limit, Done done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  static std::vector<std::string> arguments(int number, const std::vector<std::string>& options) {
    std::vector<std::string> out{upnptest::kServerAddress, std::to_string(number)};
    out.insert(out.end(), options.begin(), options.end());
    return out;
  }
  std::string address(const std::string& path) const {
    return "http://" + std::string(upnptest::kServerAddress) + ":" + std::to_string(port()) + path;
  }
  std::string udn_;
};

std::string propertySet(const std::string& properties) {
  return R"(<?xml version="1.0"?><e:propertyset xmlns:e="urn:schemas-upnp-org:event-1-0">)" + properties +
         "</e:propertyset>";
}

std::string lastChange(const std::string& state) {
  return propertySet(
      "<e:property><LastChange>&lt;Event xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/AVT/&quot;&gt;"
      "&lt;InstanceID val=&quot;0&quot;&gt;&lt;TransportState val=&quot;" +
      state + "&quot;/&gt;&lt;/InstanceID&gt;&lt;/Event&gt;</LastChange></e:property>");
}

std::vector<std::shared_ptr<upnp::MediaObject>> threeItems() {
  std::vector<std::shared_ptr<upnp::MediaObject>> items;
  for (int i = 0; i < 3; ++i) items.push_back(std::make_shared<upnp::MediaObject>());
  return items;
}

// GUPnP answers a notification before it hands the event on (from an idle
// source on the control point's thread): a step the event makes is waited
// for, briefly, not read at once.
bool stepsTo(const PlayBack& playBack, int pos) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (playBack.pos() != pos && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return playBack.pos() == pos;
}

// Leaves the process-wide PlayBack without a renderer, whatever the test did.
struct RendererReset {
  ~RendererReset() { PlayBack::GetInstance().setRenderer(nullptr); }
};

TEST(RendererEventsTest, OnlyWellFormedNotificationsOfOurSubscriptionReachPlayBack) {
  UPNP_IN_PRIVATE_NETWORK();
  FakeRenderer renderer(1);
  ASSERT_TRUE(renderer.started()) << renderer.error();
  const auto device = renderer.describe();
  ASSERT_TRUE(device);
  RendererReset reset;
  PlayBack& playBack = PlayBack::GetInstance();
  playBack.setRenderer(device);
  ASSERT_TRUE(renderer.reaches("subscribes=1 renewals=0 unsubscribes=0 callback=http://", 1)) << renderer.state();

  const struct {
    const char* what;
    std::string body;
    std::vector<std::string> headers;
    int status;
    int pos;  // after the notification, from 0
  } cases[] = {
      {"stopped", lastChange("STOPPED"), {}, 200, 1},
      {"playing", lastChange("PLAYING"), {}, 200, 0},
      {"plain variable", propertySet("<e:property><TransportState>STOPPED</TransportState></e:property>"), {}, 200, 1},
      {"unknown SID", lastChange("STOPPED"), {"X-Sid: uuid:someone-else"}, 412, 0},
      {"wrong NTS", lastChange("STOPPED"), {"X-Nts: upnp:other"}, 412, 0},
      {"wrong NT", lastChange("STOPPED"), {"X-Nt: ssdp:all"}, 412, 0},
      {"another sender", lastChange("STOPPED"), {"X-From: 127.0.0.1"}, 412, 0},
      {"doctype",
       R"(<?xml version="1.0"?><!DOCTYPE e:propertyset [<!ENTITY s "STOPPED">]>)"
       R"(<e:propertyset xmlns:e="urn:schemas-upnp-org:event-1-0"><e:property><TransportState>&s;</TransportState>)"
       "</e:property></e:propertyset>",
       {},
       400,
       0},
      {"doctype inside LastChange",
       propertySet("<e:property><LastChange>&lt;!DOCTYPE Event [&lt;!ENTITY s &quot;STOPPED&quot;&gt;]&gt;&lt;Event&gt;"
                   "&lt;InstanceID val=&quot;0&quot;&gt;&lt;TransportState val=&quot;&amp;s;&quot;/&gt;"
                   "&lt;/InstanceID&gt;&lt;/Event&gt;</LastChange></e:property>"),
       {},
       200,
       0},
      {"not a property set", "<html>STOPPED</html>", {}, 400, 0},
      {"too large", lastChange(std::string(100 * 1024, 'x')), {}, 400, 0},
      {"announced far too large", lastChange("STOPPED"), {"X-Claim-Length: 1000000000"}, 400, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    playBack.Play_position(threeItems(), 0);
    testsupport::LogCapture log;
    EXPECT_EQ(renderer.notify(c.body, c.headers), c.status);
    if (c.pos != 0) {
      EXPECT_TRUE(stepsTo(playBack, c.pos)) << playBack.pos();
    }
    EXPECT_EQ(playBack.pos(), c.pos);
    EXPECT_EQ(log.contains(kStoppedLine), c.pos == 1);
  }
}

TEST(RendererEventsTest, ChoosingRenderersRegistersOnceOnTheCurrentOne) {
  UPNP_IN_PRIVATE_NETWORK();
  FakeRenderer first(1), second(2, {"--timeout", "2"});
  ASSERT_TRUE(first.started() && second.started()) << first.error() << second.error();
  const auto a = first.describe();
  const auto b = second.describe();
  ASSERT_TRUE(a && b);
  RendererReset reset;
  PlayBack& playBack = PlayBack::GetInstance();
  playBack.setRenderer(a);
  playBack.setRenderer(a);
  EXPECT_EQ(a->service(upnp::kAVTransportType)->events->observerCount(), 1u);
  ASSERT_TRUE(first.reaches("subscribes=1 ", 1)) << first.state();
  playBack.Play_position(threeItems(), 0);
  EXPECT_EQ(first.notify(lastChange("STOPPED")), 200);
  EXPECT_TRUE(stepsTo(playBack, 1)) << "one registration steps once";

  playBack.setRenderer(b);
  EXPECT_EQ(a->service(upnp::kAVTransportType)->events->observerCount(), 0u);
  EXPECT_EQ(b->service(upnp::kAVTransportType)->events->observerCount(), 1u);
  ASSERT_TRUE(first.reaches("unsubscribes=1", 1)) << first.state();
  ASSERT_TRUE(second.reaches("subscribes=1 ", 1)) << second.state();
  EXPECT_EQ(first.notify(lastChange("STOPPED")), 412) << "the old renderer's events are not ours";
  EXPECT_EQ(playBack.pos(), 1);
  EXPECT_EQ(second.notify(lastChange("STOPPED")), 200);
  EXPECT_TRUE(stepsTo(playBack, 2)) << playBack.pos();

  // The second grants two seconds: the subscription is renewed before
  // they run out, and events keep coming.
  ASSERT_TRUE(second.counts("renewals", 1, std::chrono::seconds(5))) << second.state();
  ASSERT_EQ(upnp::ControlPoint::shared().subscriptionCount(), 1u);
  EXPECT_EQ(second.notify(lastChange("STOPPED")), 200);
  EXPECT_TRUE(stepsTo(playBack, 0)) << "the playlist ran out, so it starts again";
}

// A renderer that refuses to renew: the subscription is dropped, and its
// events are no longer taken.
TEST(RendererEventsTest, ASubscriptionTheRendererWillNotRenewIsDropped) {
  UPNP_IN_PRIVATE_NETWORK();
  // Four seconds granted: the event below must come before the renewal
  // (at half of them) fails, also on a slow machine.
  FakeRenderer renderer(3, {"--timeout", "4", "--refuse-renewals"});
  ASSERT_TRUE(renderer.started()) << renderer.error();
  const auto device = renderer.describe();
  ASSERT_TRUE(device);
  RendererReset reset;
  PlayBack& playBack = PlayBack::GetInstance();
  playBack.setRenderer(device);
  ASSERT_TRUE(renderer.reaches("subscribes=1 ", 1)) << renderer.state();
  playBack.Play_position(threeItems(), 0);
  EXPECT_EQ(renderer.notify(lastChange("STOPPED")), 200);
  EXPECT_TRUE(stepsTo(playBack, 1)) << playBack.pos();
  ASSERT_TRUE(renderer.reaches("subscribes=1 ", 0, std::chrono::seconds(8))) << "dropped when renewal fails";
  EXPECT_EQ(renderer.notify(lastChange("STOPPED")), 412);
  EXPECT_EQ(playBack.pos(), 1);
}

// Choosing a renderer is a tap on the main thread: it never waits for the
// renderer to answer its subscription, and a renderer that never does keeps
// neither the choice of another one nor, in the end, that one's events.
TEST(RendererEventsTest, ChoosingARendererNeverWaitsForItsAnswer) {
  UPNP_IN_PRIVATE_NETWORK();
  FakeRenderer silent(4, {"--hold-subscribe"}), good(5);
  ASSERT_TRUE(silent.started() && good.started()) << silent.error() << good.error();
  const auto quiet = silent.describe();
  const auto answering = good.describe();
  ASSERT_TRUE(quiet && answering);
  RendererReset reset;
  PlayBack& playBack = PlayBack::GetInstance();
  using Clock = std::chrono::steady_clock;
  for (const auto& device : {quiet, answering}) {
    SCOPED_TRACE(device->friendlyName);
    const auto started = Clock::now();
    playBack.setRenderer(device);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(1)) << "the choice waited for the renderer";
  }
  ASSERT_TRUE(good.reaches("subscribes=1 ", 1)) << good.state();
  playBack.Play_position(threeItems(), 0);
  EXPECT_EQ(good.notify(lastChange("STOPPED")), 200);
  EXPECT_TRUE(stepsTo(playBack, 1)) << playBack.pos();
}

}  // namespace
