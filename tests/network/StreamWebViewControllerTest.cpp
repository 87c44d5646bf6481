// The stream page against a stream site python's http.server serves on
// 127.0.0.1: site pages load in the page, a stream link plays on the
// page's own player screen and Done comes back to the page; no site or an
// unreachable one shows a message; the bar's buttons.
#include "network/StreamWebViewController.h"

#include <filesystem>
#include <fstream>

#include "platform/base/Bundle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "tests/player/screen/PlayerScreenFixture.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScopedGlobals.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

std::string L(const std::string& key) { return base::Bundle::main().localizedString(key); }

// A site page: a heading and one 60-pixel row per link, from the top.
std::string sitePage(const std::string& heading, const std::vector<std::pair<std::string, std::string>>& links) {
  std::string html = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body{margin:0;background:#1c1c1e;color:#fff;font:15px "DejaVu Sans",sans-serif}
a{display:flex;align-items:center;height:59px;padding:0 16px;color:#fff;text-decoration:none;
border-bottom:1px solid #38383a;background:#2c2c2e}
a:after{content:"\203A";margin-left:auto;color:#0a84ff;font-size:22px}
h1{height:40px;line-height:40px;margin:0;padding:0 16px;font-size:13px;color:rgba(235,235,245,.6);font-weight:normal}
</style></head><body>)";
  html += "<h1>" + heading + "</h1>";
  for (const auto& [title, href] : links) html += "<a href=\"" + href + "\">" + title + "</a>";
  return html + "</body></html>";
}

// The site's pages are folders ("wapstream.aspx/index.html") so the plain
// server sends them as HTML; it redirects the start page to its folder.
class StreamWebPageTest : public playertest::PlayerScreenFixture {
 protected:
  StreamWebPageTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real, base::Device::Kind::Phone) {}

  void SetUp() override {
    std::filesystem::copy_file(testsupport::fixturePath(fx::kH264AacMkv), served.file("clip.mkv"));
    writePage("wapstream.aspx",
              sitePage("Live streams", {{"Video channels", "/list.aspx/?cat=2"}, {"Radio", "/list.aspx/?t=1&g=5"}}));
    writePage("list.aspx",
              sitePage("Channels", {{"Clip One", "/clip.mkv#Clip%20One"}, {"Damaged link", "/clip%FF.mkv#Bad"}}));
    server = std::make_unique<testsupport::LocalHttpServer>(served.path());
    ASSERT_TRUE(server->started()) << server->error();
    defaults->setString(StreamWebViewController::kStreamSiteKey, server->url(""));
  }
  void TearDown() override {
    if (page && page->presentedViewController())
      dynamic_cast<VideoDisplayViewController*>(page->videoDisplayViewController())->stopPlayVideoByDismissing();
    StreamWebViewController::setFavouritesFactory(nullptr);
    ui::ViewController::setRootViewController(*window, nullptr);
    nav.reset();
    page.reset();
    loop.runPending();
    PlayerScreenFixture::TearDown();
  }
  void writePage(const std::string& folder, const std::string& html) {
    std::filesystem::create_directories(served.file(folder));
    std::ofstream(served.file(folder + "/index.html")) << html;
  }
  // The page on a navigation controller without its bar, as the app shows it.
  void open(std::shared_ptr<ui::ViewController> under = nullptr) {
    page = std::make_shared<StreamWebViewController>();
    nav = ui::NavigationController::initWithRootViewController(under ? under : page);
    nav->setNavigationBarHidden(true);
    ui::ViewController::setRootViewController(*window, nav);
    if (under) nav->pushViewController_animated(page, false);
    loop.runPending();
    ASSERT_TRUE(page->layoutError().empty()) << page->layoutError();
  }
  bool loaded(const std::string& part) {
    return waitFor(
               [&] { return page->webView()->url().find(part) != std::string::npos && !page->webView()->isLoading(); },
               30s) &&
           waitFor([&] { return page->loadingInd()->isHidden(); }, 5s);
  }
  // The page's text, once the engine answers.
  std::string pageText() {
    // Shared with the callback: it may come after this gave up waiting.
    struct Answer {
      std::optional<std::string> text;
      bool given = false;
    };
    auto answer = std::make_shared<Answer>();
    page->webView()->runScript("document.body.innerText", [answer](std::optional<std::string> v) {
      answer->text = std::move(v);
      answer->given = true;
    });
    waitFor([&] { return answer->given; }, 10s);
    return answer->text.value_or("");
  }
  // Taps the n-th link row (0 first) of a site page.
  void tapRow(int n) { driver->tapAt({160, 44 + 40 + 30 + 60.0 * n}); }
  void keepScreenshot(const std::string& name) {
    loop.runFor(300ms);  // the engine's last picture
    if (const char* dir = std::getenv("PETREL_SCREENSHOT_DIR"))
      driver->writePNG(std::string(dir) + "/" + name + ".png", 2);
  }

  testsupport::TempDir served;
  std::unique_ptr<testsupport::LocalHttpServer> server;
  std::shared_ptr<StreamWebViewController> page;
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(StreamWebPageTest, AStreamLinkPlaysOnThePagesOwnPlayerAndDoneComesBack) {
  open();
  ASSERT_TRUE(loaded("wapstream.aspx")) << page->webView()->url();
  EXPECT_NE(page->webView()->url().find("v=1.70&app=0"), std::string::npos) << page->webView()->url();
  EXPECT_EQ(page->streamType(), 0);
  keepScreenshot("stream-page-phone");

  tapRow(0);
  ASSERT_TRUE(loaded("cat=2")) << page->webView()->url();
  EXPECT_EQ(page->streamType(), 2);

  // A damaged link is refused where the user sees it; nothing is played.
  tapRow(1);
  ASSERT_TRUE(waitFor([] { return ui::AlertView::visibleAlert() != nullptr; }, 10s));
  EXPECT_EQ(ui::AlertView::visibleAlert()->message(), L("TxtStreamUnavailable"));
  ui::AlertView::visibleAlert()->dismissWithClickedButtonIndex_animated(0, false);
  EXPECT_EQ(nav->presentedViewController(), nullptr);

  tapRow(0);
  ASSERT_TRUE(waitFor([&] { return nav->presentedViewController() != nullptr; }, 10s));
  auto* player = dynamic_cast<VideoDisplayViewController*>(page->videoDisplayViewController());
  ASSERT_EQ(nav->presentedViewController(), player);
  EXPECT_EQ(player->videoDelegate(), page.get());
  ASSERT_TRUE(player->currentItem());
  EXPECT_EQ(player->currentItem()->itemName(), std::optional<std::string>("Clip One"));
  ASSERT_TRUE(waitFor([&] { return player->ishared()->iPlaying == 1 && player->ishared()->display_pts > 200; }, 20s));

  player->dismiss();  // Done
  ASSERT_TRUE(waitFor([&] { return nav->presentedViewController() == nullptr; }, 10s));
  EXPECT_NE(page->webView()->url().find("cat=2"), std::string::npos);

  // The same player serves the next stream.
  tapRow(0);
  ASSERT_TRUE(waitFor([&] { return nav->presentedViewController() != nullptr; }, 10s));
  EXPECT_EQ(nav->presentedViewController(), player);
}

TEST_F(StreamWebPageTest, WithoutASiteOrWhenItCannotBeReachedThePageSaysSo) {
  defaults->setString(StreamWebViewController::kStreamSiteKey, "");
  open();
  ASSERT_NE(page->siteForm(), nullptr);
  EXPECT_EQ(page->siteTitle()->text(), L("TxtStreamSiteUnset"));
  EXPECT_EQ(page->siteField()->text(), "");
  EXPECT_TRUE(page->siteError()->isHidden());
  EXPECT_TRUE(page->loadingInd()->isHidden());
  keepScreenshot("stream-page-unset-phone");

  // Addresses that are not a site's are refused under the field and the
  // setting stays empty.
  for (const char* bad : {"", "   ", "example.org", "ftp://127.0.0.1/", "http://", "http:///x", "http://a b/",
                          "http://127.0.0.1/?q=1", "http://127.0.0.1/%ZZ"}) {
    SCOPED_TRACE(bad);
    page->siteField()->setText(bad);
    ASSERT_TRUE(driver->tap(page->btnOpenSite()));
    EXPECT_NE(page->siteForm(), nullptr);
    EXPECT_FALSE(page->siteError()->isHidden());
    EXPECT_EQ(page->siteError()->text(), L("TxtStreamSiteInvalid"));
    EXPECT_EQ(defaults->stringForKey(StreamWebViewController::kStreamSiteKey).value_or(""), "");
  }

  // An address that does not load is kept, and the form comes back saying
  // so, with the address to correct; the error line never shows its password.
  const std::string closed = "http://user:secret@127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/";
  page->siteField()->setText(" " + closed + " ");
  ASSERT_TRUE(driver->tap(page->btnOpenSite()));
  EXPECT_EQ(defaults->stringForKey(StreamWebViewController::kStreamSiteKey).value_or(""), closed);
  ASSERT_TRUE(waitFor([&] { return page->siteForm() && page->siteTitle()->text() == L("TxtStreamSiteFailed"); }, 30s));
  EXPECT_FALSE(page->siteError()->isHidden());
  EXPECT_EQ(page->siteError()->text().find("secret"), std::string::npos) << page->siteError()->text();
  EXPECT_TRUE(page->loadingInd()->isHidden());
  keepScreenshot("stream-page-failed-phone");

  // A site that answers: kept, and its start page replaces the form.
  page->siteField()->setText(server->url(""));
  ASSERT_TRUE(driver->tap(page->btnOpenSite()));
  EXPECT_EQ(defaults->stringForKey(StreamWebViewController::kStreamSiteKey).value_or(""), server->url(""));
  ASSERT_TRUE(loaded("wapstream.aspx")) << page->webView()->url();
  EXPECT_EQ(page->siteForm(), nullptr);
  EXPECT_FALSE(page->webView()->isHidden());

  // A reachable site, but the web engine's module is missing.
  testsupport::TempDir empty;
  testsupport::ScopedModuleFolder modules(empty.path());
  defaults->setString(StreamWebViewController::kStreamSiteKey, server->url(""));
  open();
  ASSERT_TRUE(waitFor([&] { return ui::AlertView::visibleAlert() != nullptr; }, 30s));
  ui::AlertView* box = ui::AlertView::visibleAlert();
  EXPECT_EQ(box->title(), L("TxtStreamSiteFailed"));
  EXPECT_NE(box->message().find("libpetrel_web_engine.so"), std::string::npos) << box->message();
  EXPECT_NE(box->message().find(StreamWebViewController::kStartPage), std::string::npos) << box->message();
  EXPECT_TRUE(page->loadingInd()->isHidden());
  keepScreenshot("stream-page-no-engine-phone");
  box->dismissWithClickedButtonIndex_animated(0, false);
}

TEST_F(StreamWebPageTest, BookmarkPushesTheFavouritesAndBackPops) {
  auto favourites = std::make_shared<ui::ViewController>();
  int made = 0;
  StreamWebViewController::setFavouritesFactory([&] {
    ++made;
    return favourites;
  });
  auto menu = std::make_shared<ui::ViewController>();
  open(menu);
  ASSERT_NE(page->btnFavOrigin(), nullptr);
  ASSERT_TRUE(driver->tap(page->btnFavOrigin()));
  loop.runFor(500ms);  // the push animation
  EXPECT_EQ(made, 1);
  EXPECT_EQ(nav->topViewController(), favourites.get());

  nav->popViewControllerAnimated(false);
  ASSERT_TRUE(driver->tap(page->btnBackOrigin()));
  loop.runFor(500ms);
  EXPECT_EQ(nav->topViewController(), menu.get());
}

}  // namespace
