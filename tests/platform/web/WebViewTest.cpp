// The web view with its real engine, against pages python's http.server
// serves on 127.0.0.1: loads and their callbacks, the navigation rule for
// followed links, page scripts, failures and what is drawn.
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/ScreenPixels.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// Records what the view says and refuses every address holding "refuse".
struct Recorder : web::WebViewDelegate {
  std::vector<std::string> asked;
  std::vector<web::NavigationType> types;
  int started = 0, finished = 0;
  std::vector<std::string> failures;
  bool webView_shouldStartLoadWithRequest_navigationType(web::WebView&, const std::string& url,
                                                         web::NavigationType type) override {
    asked.push_back(url);
    types.push_back(type);
    return url.find("refuse") == std::string::npos;
  }
  void webViewDidStartLoad(web::WebView&) override { ++started; }
  void webViewDidFinishLoad(web::WebView&) override { ++finished; }
  void webView_didFailLoadWithError(web::WebView&, const std::string& url, const std::string& error) override {
    failures.push_back(url + " " + error);
  }
};

constexpr const char* kPage = R"(<html><body style="margin:0;background:#0a84ff">
<a id="next" href="next.html" style="display:block;height:60px;background:#ff453a">next</a>
<a id="refused" href="rtsp://refuse.invalid:554/live#News" style="display:block;height:60px;background:#30d158">play</a>
</body></html>)";

class WebViewTest : public ::testing::Test {
 protected:
  WebViewTest() {
    loop.makeMain();
    ui::Screen::mainScreen().setScale(1);
    write("index.html", kPage);
    write("next.html", "<html><body style='background:#ffd60a'>next page</body></html>");
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    driver = std::make_unique<ui::TestDriver>(*window, &loop);
    view = std::make_shared<web::WebView>(ui::Rect(0, 0, 320, 480));
    view->setDelegate(&recorder);
    window->addSubview(view);
  }
  ~WebViewTest() override {
    view->removeFromSuperview();
    view.reset();
    loop.runPending();
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(served.file(name)) << text; }
  bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, 30s); }
  // Waits for a drawn picture of the page loaded last.
  bool waitForPicture() {
    const uint64_t frames = view->framesReceived();
    return waitFor([&] { return view->framesReceived() > frames; }) && (loop.runFor(100ms), true);
  }
  uint32_t pixelAt(ui::Point p) {
    cairo_surface_t* surface = ui::Renderer::renderToSurface(*window, 1);
    const uint32_t rgb = testsupport::rgbAt(surface, p, 1);
    cairo_surface_destroy(surface);
    return rgb;
  }

  base::RunLoop loop;
  testsupport::TempDir served;
  testsupport::LocalHttpServer server{served.path()};
  std::shared_ptr<ui::Window> window;
  std::unique_ptr<ui::TestDriver> driver;
  std::shared_ptr<web::WebView> view;
  Recorder recorder;
};

TEST_F(WebViewTest, LoadsAskFirstAndLinksFollowTheDelegatesAnswer) {
  ASSERT_TRUE(server.started()) << server.error();
  const std::string start = server.url("/index.html");
  view->loadRequest(start);
  ASSERT_TRUE(waitFor([&] { return recorder.finished == 1; }));
  EXPECT_EQ(recorder.asked, std::vector<std::string>{start});
  EXPECT_EQ(recorder.started, 1);
  EXPECT_TRUE(recorder.failures.empty());
  ASSERT_TRUE(waitFor([&] { return pixelAt({160, 30}) == 0xff453a; })) << std::hex << pixelAt({160, 30});
  EXPECT_EQ(pixelAt({160, 300}), 0x0a84ffu);

  // A refused link is asked about and never loaded, also on a port the
  // engine itself refuses to connect to.
  driver->tapAt({160, 90});
  ASSERT_TRUE(waitFor([&] { return recorder.asked.size() == 2; }));
  EXPECT_EQ(recorder.asked[1], "rtsp://refuse.invalid:554/live#News");
  EXPECT_EQ(recorder.types[1], web::NavigationType::LinkClicked);
  loop.runFor(300ms);
  EXPECT_EQ(recorder.started, 1);
  EXPECT_EQ(view->url(), start);

  // An accepted one loads and draws.
  driver->tapAt({160, 30});
  ASSERT_TRUE(waitFor([&] { return recorder.finished == 2; }));
  EXPECT_EQ(recorder.asked.back(), server.url("/next.html"));
  EXPECT_EQ(view->url(), server.url("/next.html"));
  ASSERT_TRUE(waitFor([&] { return pixelAt({160, 300}) == 0xffd60a; })) << std::hex << pixelAt({160, 300});
}

TEST_F(WebViewTest, ScriptsRunInThePageAndABrokenOneSaysSo) {
  ASSERT_TRUE(server.started()) << server.error();
  view->loadRequest(server.url("/index.html"));
  ASSERT_TRUE(waitFor([&] { return recorder.finished == 1; }));
  std::vector<std::optional<std::string>> results;
  const auto keep = [&](std::optional<std::string> value) { results.push_back(std::move(value)); };
  view->runScript("document.body.style.background='#ffffff'; document.getElementById('next').textContent", keep);
  view->runScript("this is not a script(", keep);
  ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
  EXPECT_EQ(results[0], std::optional<std::string>("next"));
  EXPECT_EQ(results[1], std::nullopt);
  ASSERT_TRUE(waitFor([&] { return pixelAt({160, 300}) == 0xffffff; })) << std::hex << pixelAt({160, 300});
}

TEST_F(WebViewTest, FailedLoadsAndErrorStatusesAreReportedNotFinished) {
  ASSERT_TRUE(server.started()) << server.error();
  view->loadRequest(server.url("/missing.html"));
  ASSERT_TRUE(waitFor([&] { return recorder.failures.size() == 1; }));
  EXPECT_NE(recorder.failures[0].find("404"), std::string::npos) << recorder.failures[0];

  view->loadRequest("http://user:secret@127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) +
                    "/wapstream.aspx");
  ASSERT_TRUE(waitFor([&] { return recorder.failures.size() == 2; }));
  EXPECT_EQ(recorder.failures[1].find("secret"), std::string::npos) << recorder.failures[1];
  EXPECT_EQ(recorder.finished, 0);

  // The program's own document is shown without asking.
  const size_t asked = recorder.asked.size();
  view->loadHTMLString("<html><body style='background:#30d158'></body></html>", "");
  ASSERT_TRUE(waitFor([&] { return recorder.finished == 1; }));
  EXPECT_EQ(recorder.asked.size(), asked);
  ASSERT_TRUE(waitFor([&] { return pixelAt({160, 300}) == 0x30d158; })) << std::hex << pixelAt({160, 300});
}

TEST_F(WebViewTest, AHiddenViewLoadsOnlyOnceShown) {
  ASSERT_TRUE(server.started()) << server.error();
  auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
  window->addSubview(holder);
  holder->addSubview(view);
  holder->setHidden(true);
  view->loadRequest(server.url("/index.html"));
  loop.runFor(500ms);
  EXPECT_TRUE(recorder.asked.empty());
  EXPECT_EQ(recorder.started, 0);

  holder->setHidden(false);
  pixelAt({160, 300});  // drawn once: now it is on screen
  ASSERT_TRUE(waitFor([&] { return recorder.finished == 1; }));
  EXPECT_EQ(recorder.asked.size(), 1u);
}

// The engine's module missing: every load fails and says why (the page's
// owner shows its failure), nothing else is asked or started.
TEST_F(WebViewTest, WithoutItsEngineEachLoadFailsAndSaysWhy) {
  ASSERT_TRUE(server.started()) << server.error();
  testsupport::TempDir empty;
  testsupport::ScopedModuleFolder folder(empty.path());
  const std::string url = server.url("/index.html");
  view->loadRequest(url);
  ASSERT_TRUE(waitFor([&] { return recorder.failures.size() == 1; }));
  EXPECT_EQ(recorder.failures[0].rfind(url + " ", 0), 0u) << recorder.failures[0];
  EXPECT_NE(recorder.failures[0].find("libpetrel_web_engine.so"), std::string::npos) << recorder.failures[0];
  view->loadHTMLString("<p>made here</p>", "http://base.invalid/");
  ASSERT_TRUE(waitFor([&] { return recorder.failures.size() == 2; }));
  EXPECT_EQ(recorder.failures[1].rfind("http://base.invalid/ ", 0), 0u) << recorder.failures[1];

  std::optional<std::optional<std::string>> value;
  view->runScript("1 + 1", [&](std::optional<std::string> v) { value = v; });
  ASSERT_TRUE(value.has_value());
  EXPECT_FALSE(value->has_value());
  EXPECT_TRUE(recorder.asked.empty());
  EXPECT_EQ(recorder.started + recorder.finished, 0);
  EXPECT_EQ(view->url(), "");
  EXPECT_FALSE(view->isLoading());
  EXPECT_FALSE(view->scrollWheel(0, 10));
  EXPECT_TRUE(driver->tap(view.get()));
}

TEST_F(WebViewTest, DragsAndTheWheelScrollThePage) {
  ASSERT_TRUE(server.started()) << server.error();
  write("tall.html",
        "<html><body style='margin:0'><div style='height:100px;background:#ff453a'></div>"
        "<div style='height:3000px;background:#30d158'></div></body></html>");
  view->loadRequest(server.url("/tall.html"));
  ASSERT_TRUE(waitFor([&] { return recorder.finished == 1; }));
  ASSERT_TRUE(waitFor([&] { return pixelAt({160, 10}) == 0xff453a; })) << std::hex << pixelAt({160, 10});

  driver->drag({160, 400}, {160, 100});  // the finger goes up: what is below comes into view
  ASSERT_TRUE(waitFor([&] { return pixelAt({160, 10}) == 0x30d158; })) << std::hex << pixelAt({160, 10});
  driver->scrollWheel({160, 200}, 0, 400);  // and back to the top
  ASSERT_TRUE(waitFor([&] { return pixelAt({160, 10}) == 0xff453a; })) << std::hex << pixelAt({160, 10});
}

}  // namespace
