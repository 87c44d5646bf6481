/*
 * Tests WebDAV browsing against a local nginx server that requires a user and password: address
 * normalisation, connecting through the entry form, walking folders, and the alerts for a refused
 * password or an unreachable server. SetUp makes the run loop the main one, resets the application
 * and selects a phone device. It then builds a small tree in the server root and sets a
 * WebDavStartController as root of a 320×480 window. Taps and typing go through the TestDriver
 * while the loop turns until listings arrive. TearDown dismisses every visible alert and then
 * detaches the root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "network/WebDavController.h"
#include "network/WebDavStartController.h"
#include "network/WebFileController.h"
#include "media/MediaItem.h"
#include "platform/base/Bundle.h"
#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "tests/app/TestHome.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/WebDavServer.h"

namespace {

using namespace std::chrono_literals;
using testsupport::writeFile;

// The credentials the WebDavServer is built with, which connect types into the form.
constexpr const char* kUser = "viewer";
constexpr const char* kPassword = "s3cret pass";

std::string localized(const char* key) { return base::Bundle::main().localizedString(key); }

TEST(WebDavAddressTest, TypedServerBecomesAListableAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"h", "http://h"},
      {"192.168.1.2:8000/media", "http://192.168.1.2:8000/media"},
      {"http://h/x", "http://h/x"},
      {"https://h", "https://h"},
      {"HTTPS://h/", "HTTPS://h/"},
      {"  h:8000/  ", "http://h:8000/"},
      {"http://user:pw@h/x", "http://h/x"},
      {"https://user@h", "https://h"},
      {"http://h/a@b", "http://h/a@b"},
  };
  for (const auto& [typed, address] : cases)
    EXPECT_EQ(WebDavController::addressForTypedServer(typed), address) << typed;
}

class WebDavBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.makeMain();
    ui::Application::sharedApplication().reset();
    base::Device::current().setKind(base::Device::Kind::Phone);
    window->makeKeyAndVisible();
    // Skips the test instead of failing it when nginx cannot start.
    if (!server.started()) GTEST_SKIP() << "nginx could not start: " << server.error();
    mkdir((server.root() + "/Films").c_str(), 0755);
    mkdir((server.root() + "/Films/Series").c_str(), 0755);
    mkdir((server.root() + "/Music").c_str(), 0755);
    writeFile(server.root() + "/Holiday 2024.mp4", "x");
    // .DS_Store is absent from the expected root listing below, so the listing must hide it.
    writeFile(server.root() + "/.DS_Store", "x");
    // A name with a space and non-ASCII letters, whose media path must come out percent-encoded.
    writeFile(server.root() + "/Films/voyage été.mkv", "x");
    start = std::make_shared<WebDavStartController>();
    ui::ViewController::setRootViewController(*window, start);
    ASSERT_TRUE(start->nav());
    // A raw pointer to the start controller's entry screen; start keeps that screen alive.
    entry = start->entryScreen().get();
  }
  void TearDown() override {
    while (auto* alert = ui::AlertView::visibleAlert()) alert->dismissWithClickedButtonIndex_animated(-1, false);
    ui::ViewController::setRootViewController(*window, nullptr);
    ui::Application::sharedApplication().reset();
  }

  // A failed ASSERT here returns only from fill, not from the test that called it.
  void fill(ui::TextField* field, const std::string& text) {
    ASSERT_TRUE(driver.tap(field));
    driver.typeText(text);
  }
  void connect(const std::string& server, const std::string& password) {
    fill(entry->txtServer().get(), server);
    fill(entry->txtUsername().get(), kUser);
    fill(entry->txtPassword().get(), password);
    ASSERT_TRUE(driver.tap(entry->btnConnect().get()));
  }
  // Null when the top of the navigation stack is not a file listing, for example the entry screen
  // after a failed connect.
  WebFileController* top() const { return dynamic_cast<WebFileController*>(start->nav()->topViewController()); }
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  // Taps the row showing `title` in the top listing and waits for the next listing.
  void open(const std::string& title) {
    WebFileController* list = top();
    ASSERT_TRUE(list);
    const auto& files = list->files();
    // Folders are listed with a trailing /, so only a folder row can match.
    const auto it = std::find(files.begin(), files.end(), title + "/");
    ASSERT_NE(it, files.end()) << title;
    // The cell is looked up in section 0, at the row equal to the name's position in files().
    const int row = static_cast<int>(it - files.begin());
    auto* cell = list->tableView()->cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver.tap(cell));
    // Waits up to 30 s for a different controller to be on top, meaning the next listing has been
    // pushed.
    ASSERT_TRUE(loop.runUntil([&] { return top() != list; }, 30s));
  }
  // Writes an image only when PETREL_SCREENSHOT_DIR is set.
  void screenshot(const std::string& name) {
    if (const char* dir = std::getenv("PETREL_SCREENSHOT_DIR"))
      driver.writePNG(std::string(dir) + "/" + name + ".png", 2);
  }

  testsupport::TestHome home;
  testsupport::ScopedDeviceFacts deviceFacts;
  base::RunLoop loop;
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  ui::TestDriver driver{*window, &loop};
  testsupport::WebDavServer server{kUser, kPassword};
  std::shared_ptr<WebDavStartController> start;
  WebDavController* entry = nullptr;
};

TEST_F(WebDavBrowserTest, ConnectListsAndWalksFolders) {
  screenshot("webdav-entry");
  // Typed without a scheme; the first listing waits until it has arrived.
  connect("127.0.0.1:" + std::to_string(server.port()), kPassword);
  // connect returns with the first listing in place: no authentication wait left and the spinner
  // hidden.
  EXPECT_FALSE(entry->waitingOnAuthentication());
  EXPECT_TRUE(entry->loading()->isHidden());
  ASSERT_TRUE(top());
  EXPECT_EQ(sorted(top()->files()), (std::vector<std::string>{"Films/", "Holiday 2024.mp4", "Music/"}));
  EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);
  loop.runFor(400ms);  // the push animation
  screenshot("webdav-list");

  open("Films");
  EXPECT_EQ(sorted(top()->files()), (std::vector<std::string>{"Series/", "voyage été.mkv"}));
  // The media path is the server URL with the space and accented letters of the name
  // percent-encoded as UTF-8.
  EXPECT_EQ(top()->mediaItemForEntry("voyage été.mkv")->mediaPath(), server.url("/Films/voyage%20%C3%A9t%C3%A9.mkv"));

  // Back, then into another folder: listed from the root, not from Films.
  start->nav()->popViewControllerAnimated(false);
  // Opened after popping back to the root, Music must be requested as /Music/; the log check below
  // shows no /Music/Films request was made.
  open("Music");
  EXPECT_TRUE(top()->files().empty());
  EXPECT_EQ(top()->curPath(), "http://127.0.0.1:" + std::to_string(server.port()) + "/Music/");
  start->nav()->popViewControllerAnimated(false);
  open("Films");
  open("Series");
  EXPECT_EQ(start->nav()->viewControllers().size(), 4u);  // entry, root, Films, Series

  // nginx writes a line once it has sent the answer, maybe after the client read it.
  loop.runUntil([&] { return server.accessLog().find("207 PROPFIND /Films/Series/\n") != std::string::npos; }, 10s);
  const std::string access = server.accessLog();
  // A 401 on PROPFIND / shows the credentials were sent in answer to the server's challenge.
  EXPECT_NE(access.find("401 PROPFIND /\n"), std::string::npos) << access;
  EXPECT_NE(access.find("207 PROPFIND /Films/Series/\n"), std::string::npos) << access;
  EXPECT_EQ(access.find("/Music/Films"), std::string::npos) << access;
}

TEST_F(WebDavBrowserTest, RefusedPasswordEndsTheWaitWithAMessage) {
  // server.url gives a full address with a scheme. The wrong password must end with the refused
  // message and no listing pushed.
  connect(server.url("/"), "wrong");
  EXPECT_FALSE(entry->waitingOnAuthentication());
  EXPECT_TRUE(entry->loading()->isHidden());
  EXPECT_EQ(top(), nullptr);
  ASSERT_NE(ui::AlertView::visibleAlert(), nullptr);
  EXPECT_EQ(ui::AlertView::visibleAlert()->message(), localized("TxtWebDavRefused"));
}

TEST_F(WebDavBrowserTest, UnreachableServerEndsTheWaitWithAMessage) {
  // A loopback address on port 1 with no server behind it. The typed https address must be kept as
  // entered, and the failure shows TxtWebDavFailed.
  connect("https://127.0.0.1:1/", kPassword);
  EXPECT_FALSE(entry->waitingOnAuthentication());
  EXPECT_EQ(entry->url(), "https://127.0.0.1:1/");
  ASSERT_NE(ui::AlertView::visibleAlert(), nullptr);
  EXPECT_EQ(ui::AlertView::visibleAlert()->message(), localized("TxtWebDavFailed"));
}

}  // namespace
