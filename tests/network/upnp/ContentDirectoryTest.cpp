#include <gtest/gtest.h>

#include <memory>

#include "platform/base/RunLoop.h"
#include "platform/upnp/ContainerBrowse.h"
#include "platform/upnp/ContentDirectory.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/SilentServer.h"
#include "tests/network/upnp/ContentDirectoryStub.h"

namespace {

using upnp::ContentDirectory;
using upnp::MediaObject;

class ContentDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(stub_.started()) << stub_.error(); }
  ContentDirectory directory() const { return ContentDirectory(stub_.controlURL()); }
  static std::vector<std::string> titles(const std::vector<std::shared_ptr<MediaObject>>& objects) {
    std::vector<std::string> out;
    for (const auto& o : objects) out.push_back(o->title);
    return out;
  }

  upnptest::ContentDirectoryStub stub_;
};

TEST_F(ContentDirectoryTest, ChildrenArePagedUntilTotalMatches) {
  const auto first = directory().Browse("paged", "BrowseDirectChildren", "*", "0", "0", "+dc:title");
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.NumberReturned, "2");
  EXPECT_EQ(first.TotalMatches, "5");
  EXPECT_EQ(first.UpdateID, "7");
  std::vector<std::shared_ptr<MediaObject>> children;
  ASSERT_TRUE(directory().browseChildren("paged", "+dc:title", children));
  EXPECT_EQ(titles(children), (std::vector<std::string>{"Part 0", "Part 1", "Part 2", "Part 3", "Part 4"}));
}

TEST_F(ContentDirectoryTest, ObjectIdsTravelEscaped) {
  for (const std::string id : {"64$0$1", "a<b>&c", "\"quoted\" 'single'", "</ObjectID><ObjectID>0", "日本"}) {
    std::vector<std::shared_ptr<MediaObject>> children;
    ASSERT_TRUE(directory().browseChildren(id, "+dc:title", children)) << id;
    EXPECT_EQ(titles(children), std::vector<std::string>{id});
  }
}

TEST_F(ContentDirectoryTest, FailuresLeaveTheResultEmpty) {
  std::vector<std::shared_ptr<MediaObject>> children;
  EXPECT_FALSE(directory().browseChildren("fault", "+dc:title", children));
  EXPECT_TRUE(children.empty());
  const auto fault = directory().Browse("fault", "BrowseDirectChildren", "*", "0", "0", "");
  EXPECT_FALSE(fault.ok);
  EXPECT_EQ(fault.Result, "");
  EXPECT_EQ(fault.TotalMatches, "");
  // A server that takes the request and never answers is given up on.
  testsupport::SilentServer silent;
  const auto hung = ContentDirectory(silent.url("/ctl"), std::chrono::milliseconds(300))
                        .Browse("0", "BrowseDirectChildren", "*", "0", "0", "");
  EXPECT_FALSE(hung.ok);
  EXPECT_EQ(hung.Result, "");
}

// The screens' browse, on the main loop: pages are handed over one by one,
// and a server that never answers is given up on at the deadline while the
// loop goes on turning. A proxy named by the environment is not used for
// devices on the local network.
TEST_F(ContentDirectoryTest, BackgroundBrowseHandsOverPagesAndEndsByItsDeadline) {
  using namespace std::chrono_literals;
  using Outcome = upnp::ContainerBrowse::Outcome;
  using Clock = std::chrono::steady_clock;
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort());
  testsupport::ScopedEnv proxy("http_proxy", nowhere), allProxy("ALL_PROXY", nowhere),
      noProxy("no_proxy", std::nullopt), noProxyUpper("NO_PROXY", std::nullopt);
  base::RunLoop loop;
  loop.makeMain();
  testsupport::SilentServer silent;
  const struct {
    const char* what;
    std::string url;
    const char* id;
    Outcome outcome;
    std::vector<size_t> pages;
    std::vector<std::string> titles;
  } cases[] = {
      {"paged",
       stub_.controlURL(),
       "paged",
       Outcome::Complete,
       {2, 2, 1},
       {"Part 0", "Part 1", "Part 2", "Part 3", "Part 4"}},
      {"escaped id", stub_.controlURL(), "a<b>&c", Outcome::Complete, {1}, {"a<b>&c"}},
      {"fault", stub_.controlURL(), "fault", Outcome::Failed, {}, {}},
      {"too large", stub_.controlURL(), "huge", Outcome::Failed, {}, {}},
      {"silent", silent.url("/ctl"), "0", Outcome::TimedOut, {}, {}},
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
    upnp::ContainerBrowse browse(c.url, c.id, "+dc:title", callbacks, {deadline, 20s});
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
    upnp::ContainerBrowse browse(silent.url("/ctl"), "0", "",
                                 {[&](auto) { called = true; }, [&](Outcome) { called = true; }}, {100ms, 100ms});
  }
  loop.runFor(300ms);
  EXPECT_FALSE(called);
}

}  // namespace
