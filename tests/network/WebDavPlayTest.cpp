// Playing a file of a password-protected WebDAV share (nginx with Basic
// authentication on 127.0.0.1): the listing's credential goes with the
// player's requests as a header, never in the address or the log, and the
// file plays to its end on the listing's own player screen.

#include <filesystem>

#include "network/WebDavController.h"
#include "network/WebDavStartController.h"
#include "network/WebFileController.h"
#include "platform/net/HttpAuthorization.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "tests/player/screen/PlayerScreenFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WebDavServer.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

constexpr const char* kShareUser = "viewer";
constexpr const char* kSharePassword = "s3cret pass";

class WebDavPlayTest : public playertest::PlayerScreenFixture {
 protected:
  WebDavPlayTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real, base::Device::Kind::Phone) {}

  void SetUp() override {
    if (!server.started()) GTEST_SKIP() << "nginx could not start: " << server.error();
    start = std::make_shared<WebDavStartController>();
    ui::ViewController::setRootViewController(*window, start);
    ASSERT_TRUE(start->nav());
    entry = start->entryScreen().get();
  }
  void TearDown() override {
    // The fixture stops and lets go of the player screen the listing made.
    if (auto* list = top()) screen = asPlayer(list->videoDisplayViewController());
    PlayerScreenFixture::TearDown();
  }

  void fill(ui::TextField* field, const std::string& text) {
    ASSERT_TRUE(driver->tap(field));
    driver->typeText(text);
  }
  WebFileController* top() const {
    return start ? dynamic_cast<WebFileController*>(start->nav()->topViewController()) : nullptr;
  }
  // Taps the row showing `name` in the top listing.
  bool tapFile(const std::string& name) {
    WebFileController* list = top();
    if (!list) return false;
    const auto& files = list->files();
    const auto it = std::find(files.begin(), files.end(), name);
    if (it == files.end()) return false;
    list->tableView()->layoutIfNeeded();
    ui::TableViewCell* cell = list->tableView()->cellForRowAtIndexPath({0, static_cast<int>(it - files.begin())});
    return cell && driver->tap(cell);
  }

  testsupport::WebDavServer server{kShareUser, kSharePassword};
  std::shared_ptr<WebDavStartController> start;
  WebDavController* entry = nullptr;
};

// Three containers; the probe and the play each open the protected
// address. H.264 in MP4 would go to the system player, which cannot send
// the credential: it plays through the engine too.
TEST_F(WebDavPlayTest, ProtectedFilePlaysToItsEndWithTheCredentialOutOfBand) {
  const std::string files[] = {fx::kMpeg4Mp3Avi, fx::kH264AacMkv, fx::kH264AacMp4};
  for (const std::string& name : files)
    std::filesystem::copy_file(testsupport::fixturePath(name.c_str()), server.root() + "/" + name);
  testsupport::LogCapture log;
  openedPlayersOnVirtualClock();
  fill(entry->txtServer().get(), server.url("/"));
  fill(entry->txtUsername().get(), kShareUser);
  fill(entry->txtPassword().get(), kSharePassword);
  ASSERT_TRUE(driver->tap(entry->btnConnect().get()));
  ASSERT_TRUE(top()) << "the share was listed";
  WebFileController* list = top();

  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const auto item = list->mediaItemForEntry(name);
    EXPECT_EQ(item->mediaPath(), server.url("/" + name)) << "no credential in the address";
    ASSERT_TRUE(tapFile(name));
    const std::shared_ptr<VideoDisplayViewController> player = asPlayer(list->videoDisplayViewController());
    ASSERT_EQ(start->nav()->presentedViewController(), player.get()) << "presented over the navigation stack";
    ASSERT_TRUE(waitFor([&] { return player->ishared()->iPlaying == 1; }, 20s)) << "the protected file started";
    ASSERT_TRUE(playUntil([&] { return player->ishared()->display_pts > 200; }, 5s)) << "its pictures are shown";
    // The 4-second clip plays out; its end closes the player.
    ASSERT_TRUE(playUntil([&] { return start->nav()->presentedViewController() == nullptr; }, 30s));
    EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);
  }

  const std::string access = server.accessLog();
  for (const std::string& name : files) {
    EXPECT_TRUE(access.find("200 GET /" + name + "\n") != std::string::npos ||
                access.find("206 GET /" + name + "\n") != std::string::npos)
        << access;
    EXPECT_EQ(access.find("401 GET /" + name + "\n"), std::string::npos) << access;
  }
  const std::string header = net::basicAuthorizationHeader(kShareUser, kSharePassword);
  const std::string token = header.substr(header.rfind(' ') + 1, header.size() - header.rfind(' ') - 3);
  EXPECT_FALSE(log.contains(kSharePassword));
  EXPECT_FALSE(log.contains(token));
}

TEST(HttpAuthorizationTest, BasicHeaderIsStandardBase64OfUserColonPassword) {
  // Every padding length, the standard alphabet's last two (not the URL-safe
  // ones), and a NUL taken as a byte like any other.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"\xde\xad\xbe\xef\x01", "3q2+7wE="},
      {"\xfb\xff\xbf", "+/+/"},
      {std::string("a\0b", 3), "YQBi"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(net::base64Encode(bytes), text);
  EXPECT_EQ(net::basicAuthorizationHeader("Aladdin", "open sesame"),
            "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
}

}  // namespace
