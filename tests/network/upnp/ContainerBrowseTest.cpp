#include <gtest/gtest.h>

#include <memory>

#include "platform/base/RunLoop.h"
#include "platform/upnp/ContainerBrowse.h"
#include "tests/network/upnp/ContentDirectoryStub.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/ScopedGlobals.h"

namespace {

using upnp::MediaObject;

std::vector<std::string> titles(const std::vector<std::shared_ptr<MediaObject>>& objects) {
  std::vector<std::string> out;
  for (const auto& o : objects) out.push_back(o->title);
  return out;
}

// The screens' browse, on the main loop, against a server found on the
// private network: pages are handed over one by one until TotalMatches are
// in, object ids travel escaped, a fault or an answer past the cap fails,
// and a server that never answers is given up on at the deadline while the
// loop goes on turning. A proxy named by the environment is not used for
// devices on the local network.
TEST(ContainerBrowseTest, BackgroundBrowseHandsOverPagesAndEndsByItsDeadline) {
  UPNP_IN_PRIVATE_NETWORK();
  using namespace std::chrono_literals;
  using Outcome = upnp::ContainerBrowse::Outcome;
  using Clock = std::chrono::steady_clock;
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort());
  testsupport::ScopedEnv proxy("http_proxy", nowhere), allProxy("ALL_PROXY", nowhere),
      noProxy("no_proxy", std::nullopt), noProxyUpper("NO_PROXY", std::nullopt);
  base::RunLoop loop;
  loop.makeMain();
  upnptest::ContentDirectoryStub stub;
  ASSERT_TRUE(stub.started()) << stub.error();
  const auto server = upnptest::ContentDirectoryStub::found();
  ASSERT_TRUE(server) << stub.error();
  const struct {
    const char* what;
    std::string id;
    Outcome outcome;
    std::vector<size_t> pages;
    std::vector<std::string> titles;
  } cases[] = {
      {"paged", "paged", Outcome::Complete, {2, 2, 1}, {"Part 0", "Part 1", "Part 2", "Part 3", "Part 4"}},
      {"dollars", "64$0$1", Outcome::Complete, {1}, {"64$0$1"}},
      {"markup", "a<b>&c", Outcome::Complete, {1}, {"a<b>&c"}},
      {"quotes", "\"quoted\" 'single'", Outcome::Complete, {1}, {"\"quoted\" 'single'"}},
      {"closing tag", "</ObjectID><ObjectID>0", Outcome::Complete, {1}, {"</ObjectID><ObjectID>0"}},
      {"not ASCII", "日本", Outcome::Complete, {1}, {"日本"}},
      {"fault", "fault", Outcome::Failed, {}, {}},
      {"too large", "huge", Outcome::Failed, {}, {}},
      {"silent", "silent", Outcome::TimedOut, {}, {}},
  };
  constexpr auto kDeadline = 700ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<size_t> pages;
    std::vector<std::shared_ptr<MediaObject>> children;
    std::optional<Outcome> outcome;
    upnp::ContainerBrowse::Callbacks callbacks;
    callbacks.onPage = [&](std::vector<std::shared_ptr<MediaObject>> page) {
      EXPECT_FALSE(outcome);
      pages.push_back(page.size());
      children.insert(children.end(), page.begin(), page.end());
    };
    callbacks.onEnd = [&](Outcome o) {
      EXPECT_FALSE(outcome) << "ends once";
      outcome = o;
    };
    const auto started = Clock::now();
    // Only the silent server is meant to run out of time.
    const auto deadline = c.outcome == Outcome::TimedOut ? std::chrono::milliseconds(kDeadline) : 20s;
    upnp::ContainerBrowse browse(server, c.id, "+dc:title", callbacks, {deadline, 20s});
    EXPECT_FALSE(outcome) << "the constructor only sends";
    int turns = 0;
    const auto beat = loop.scheduleTimer(10ms, true, [&](base::Timer&) { ++turns; });
    ASSERT_TRUE(loop.runUntil([&] { return outcome.has_value(); }, 30s));
    const auto took = Clock::now() - started;
    beat->invalidate();
    EXPECT_EQ(*outcome, c.outcome);
    EXPECT_TRUE(browse.finished());
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(titles(children), c.titles);
    if (c.outcome == Outcome::TimedOut) {
      EXPECT_GE(took, kDeadline - 20ms);
      EXPECT_LT(took, kDeadline + 1s);
      EXPECT_GE(turns, 10) << "the loop went on turning while the server said nothing";
    }
  }
  // Dropped before it ends: no callback afterwards.
  bool called = false;
  {
    upnp::ContainerBrowse browse(server, "silent", "", {[&](auto) { called = true; }, [&](Outcome) { called = true; }},
                                 {100ms, 100ms});
  }
  loop.runFor(300ms);
  EXPECT_FALSE(called);
  // A server that has left is not asked.
  std::optional<Outcome> gone;
  auto left = std::make_shared<upnp::Device>(*server);
  left->UDN = "uuid:left";
  upnp::ContainerBrowse browse(left, "paged", "", {nullptr, [&](Outcome o) { gone = o; }}, {5s, 5s});
  ASSERT_TRUE(loop.runUntil([&] { return gone.has_value(); }, 10s));
  EXPECT_EQ(*gone, Outcome::Failed);
}

}  // namespace
