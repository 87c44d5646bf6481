#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/AppSkin.h"
#include "media/MediaFactory.h"
#include "network/FolderViewController.h"
#include "network/RootViewController.h"
#include "network/UpnpViewController.h"
#include "platform/base/Bundle.h"
#include "platform/base/UniqueFd.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/upnp/ContainerBrowse.h"
#include "platform/upnp/ControlPoint.h"
#include "tests/network/upnp/MiniDlnaServer.h"
#include "tests/network/upnp/PrivateNetwork.h"
#include "tests/network/upnp/StubServer.h"
#include "tests/player/screen/PlayerScreenFixture.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

constexpr char kServerA[] = "Petrel Shelf";
constexpr char kServerB[] = "Petrel Attic";

// The browser as the Wi-Fi page opens it: a host pushed on a navigation
// stack, showing its own navigation controller; real minidlna servers on
// the private loopback network; a real player core behind the player screen.
class UpnpBrowserTest : public playertest::PlayerScreenFixture {
 protected:
  UpnpBrowserTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real, base::Device::Kind::Phone) {}

  void SetUp() override {
    registerAppSkinClasses();
    std::filesystem::create_directories(base::AppPaths::current().documents);
    library = std::make_shared<MediaFactory>();
    hub().setMediaFactory(library);
  }
  void TearDown() override {
    host.reset();
    PlayerScreenFixture::TearDown();
  }

  // A media folder "Films" holding `file` as `name`.
  std::string mediaWith(const char* file, const std::string& name) {
    const std::filesystem::path target = media.file("Films/" + name);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(testsupport::fixturePath(file), target);
    return media.path();
  }
  // minidlna scans its folder after it starts; the screens browse once.
  // Ready when the server is found and its first folder ("Films") lists
  // `entries` entries.
  bool contentReady(const upnptest::MiniDlnaServer& server, size_t entries) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& device : upnp::ControlPoint::shared().deviceDatabase().rootDevices()) {
        if (device->UDN != server.udn()) continue;
        size_t listed = 0;
        bool ended = false;
        upnp::ContainerBrowse browse(device, "64$0", "+dc:title",
                                     {[&](auto page) { listed += page.size(); }, [&](auto) { ended = true; }},
                                     {2s, 2s});
        loop.runUntil([&] { return ended; }, 3s);
        if (listed >= entries) return true;
      }
      loop.runFor(100ms);
    }
    return false;
  }

  void openBrowser() {
    auto below = std::make_shared<ui::ViewController>(std::string());
    stack = ui::NavigationController::initWithRootViewController(below);
    ui::ViewController::setRootViewController(*window, stack);
    host = std::make_shared<UpnpViewController>();
    stack->pushViewController_animated(host, false);
    // The host sits in a navigation stack, which presents for it.
    ASSERT_TRUE(waitFor(
        [&] { return host->navController() && stack->presentedViewController() == host->navController().get(); }, 5s));
  }
  RootViewController* deviceList() const { return host->rootController().get(); }
  ui::ViewController* top() const { return host->navController()->topViewController(); }
  FolderViewController* folder() const { return dynamic_cast<FolderViewController*>(top()); }
  std::vector<std::string> rows() const {
    std::vector<std::string> names;
    for (const auto& device : deviceList()->mDevices()) names.push_back(device->friendlyName);
    return names;
  }
  bool listShows(const std::vector<std::string>& names) const {
    std::vector<std::string> shown = rows(), wanted = names;
    std::sort(shown.begin(), shown.end());
    std::sort(wanted.begin(), wanted.end());
    return shown == wanted && deviceList()->tableView()->numberOfRowsInSection(0) == static_cast<int>(names.size());
  }
  void tapRow(ui::TableViewController* list, int row) {
    list->tableView()->layoutSubviews();
    auto* cell = list->tableView()->cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell) << row;
    ASSERT_TRUE(driver->tap(cell));
  }
  void tapDevice(const std::string& name) {
    const auto names = rows();
    const auto it = std::find(names.begin(), names.end(), name);
    ASSERT_NE(it, names.end()) << name;
    tapRow(deviceList(), static_cast<int>(it - names.begin()));
  }
  // The top folder has its whole listing (it comes in the background).
  bool listed() {
    return waitFor([&] { return folder() && !folder()->isBrowsing(); }, 15s);
  }
  // Taps the row titled `title` of the top folder.
  void tapEntry(const std::string& title) {
    FolderViewController* list = folder();
    ASSERT_TRUE(list);
    const auto& entries = list->m_playList();
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& o) { return o->title == title; });
    ASSERT_NE(it, entries.end()) << title;
    tapRow(list, static_cast<int>(it - entries.begin()));
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    if (folder())
      for (const auto& o : folder()->m_playList()) out.push_back(o->title);
    return out;
  }
  bool playsPictures(int fromMs) {
    return screen && screen->ishared() && screen->ishared()->iPlaying == 1 && screen->ishared()->display_pts > fromMs;
  }

  testsupport::TempDir media;
  std::shared_ptr<MediaFactory> library;
  std::shared_ptr<ui::NavigationController> stack;
  std::shared_ptr<UpnpViewController> host;
};

TEST_F(UpnpBrowserTest, ServerAppearsFoldersBrowseAndAnItemPlaysAndResumes) {
  UPNP_IN_PRIVATE_NETWORK();
  mediaWith(fx::kH264AacMp4, "Harbour Lights.mp4");
  mediaWith(fx::kTinyH264AacMkv, "Series/Episode 1.mkv");
  upnptest::MiniDlnaServer server(kServerA, "4d696e69-0000-4000-8000-00000000000a", 8200,
                                  mediaWith(fx::kLongH264AacMkv, "Voyage.mkv"));
  ASSERT_TRUE(server.started());
  ASSERT_TRUE(contentReady(server, 3)) << server.log();

  openedPlayersOnVirtualClock();
  openBrowser();
  EXPECT_EQ(deviceList()->title(), "upnp");
  ASSERT_TRUE(deviceList()->navigationItem()->leftBarButtonItem());
  ASSERT_TRUE(waitFor([&] { return listShows({kServerA}); }, 15s)) << server.log();
  tapDevice(kServerA);
  ASSERT_TRUE(listed());
  EXPECT_EQ(folder()->title(), "root");
  EXPECT_EQ(folder()->m_rootId(), "0");
  tapEntry("Browse Folders");
  ASSERT_TRUE(listed());
  tapEntry("Films");
  ASSERT_TRUE(listed());
  // In the server's own order, not sorted again.
  ASSERT_EQ(titles(), (std::vector<std::string>{"Harbour Lights", "Series", "Voyage"}));
  EXPECT_TRUE(folder()->m_playList()[1]->isContainer);
  EXPECT_FALSE(folder()->m_playList()[0]->isContainer);
  const std::string uri = folder()->m_playList()[2]->uri;
  EXPECT_EQ(uri.rfind("http://", 0), 0u) << uri;
  EXPECT_NE(uri.find(":8200/MediaItems/"), std::string::npos) << uri;
  waitFor([] { return false; }, 400ms);  // the push animation
  if (const char* dir = std::getenv("PETREL_SCREENSHOT_DIR"))
    driver->writePNG(std::string(dir) + "/upnp-folder.png", 2);

  // First play: through the engine, from the start, and its record kept.
  screen = asPlayer(folder()->videoDisplayViewController());
  tapEntry("Voyage");
  ASSERT_EQ(host->navController()->presentedViewController(), screen.get());
  const auto first = screen->currentItem();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->mediaPath(), uri);
  EXPECT_EQ(first->currentTime(), 0);
  EXPECT_EQ(std::count(library->usedMediaItems().begin(), library->usedMediaItems().end(), first), 1);
  ASSERT_TRUE(waitFor([&] { return screen->ishared()->iPlaying == 1; }, 30s));
  ASSERT_TRUE(playUntil([&] { return playsPictures(5000); }, 30s));
  // The screen's once-a-second tick keeps the item's position; the play's
  // workers sleep on the clock meanwhile.
  ASSERT_TRUE(waitFor([&] { return first->currentTime() >= 5; }, 5s)) << first->currentTime();
  screen->dismiss();
  loop.runPending();
  EXPECT_EQ(host->navController()->presentedViewController(), nullptr);
  EXPECT_NE(library->recordForKey(MediaItem::keyForPath(uri)), nullptr) << "playEnded saved the records";
  const int stoppedAt = first->currentTime();
  ASSERT_GE(stoppedAt, 3);

  // Second play: the record is found by the address and playing resumes there.
  const size_t used = library->usedMediaItems().size();
  tapEntry("Voyage");
  const auto second = screen->currentItem();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->currentTime(), stoppedAt);
  EXPECT_EQ(library->usedMediaItems().size(), used) << "a known item is not added again";
  ASSERT_TRUE(waitFor([&] { return screen->ishared()->iPlaying == 1; }, 30s));
  ASSERT_TRUE(playUntil([&] { return playsPictures(0); }, 30s));
  EXPECT_GE(screen->ishared()->display_pts, (stoppedAt - 2) * 1000) << "resumed, not restarted";
  screen->dismiss();
  loop.runPending();
}

TEST_F(UpnpBrowserTest, AServerThatLeavesIsRemovedAndAClosedListHearsNothing) {
  UPNP_IN_PRIVATE_NETWORK();
  upnptest::MiniDlnaServer shelf(kServerA, "4d696e69-0000-4000-8000-00000000000a", 8200,
                                 mediaWith(fx::kTinyH264AacMkv, "Short.mkv"));
  upnptest::MiniDlnaServer attic(kServerB, "4d696e69-0000-4000-8000-00000000000b", 8201, media.path());
  ASSERT_TRUE(shelf.started() && attic.started());
  openBrowser();
  ASSERT_TRUE(waitFor([&] { return listShows({kServerA, kServerB}); }, 15s)) << shelf.log() << attic.log();
  if (const char* dir = std::getenv("PETREL_SCREENSHOT_DIR"))
    driver->writePNG(std::string(dir) + "/upnp-devices.png", 2);

  // The attic's folder screen keeps its device after the attic leaves.
  tapDevice(kServerB);
  ASSERT_TRUE(folder());
  ASSERT_TRUE(attic.stop());
  ASSERT_TRUE(waitFor([&] { return listShows({kServerA}); }, 10s)) << "the goodbye removes the row";
  EXPECT_EQ(folder()->title(), "root");
  host->navController()->popViewControllerAnimated(false);
  ASSERT_EQ(top(), deviceList());

  // Closing the browser: back to the page below, and the list stops listening.
  deviceList()->goBack(nullptr);
  loop.runPending();
  EXPECT_EQ(stack->topViewController(), stack->viewControllers().front().get());
  EXPECT_EQ(stack->presentedViewController(), nullptr);
  std::weak_ptr<ui::ViewController> list = host->rootController();
  host.reset();
  stack.reset();
  ui::ViewController::setRootViewController(*window, nullptr);
  loop.runPending();
  EXPECT_TRUE(list.expired());
  upnp::DeviceDatabase& database = upnp::ControlPoint::shared().deviceDatabase();
  ASSERT_TRUE(shelf.stop());
  ASSERT_TRUE(waitFor([&] { return database.count() == 0; }, 10s));
  loop.runFor(100ms);  // any reload posted for the gone list would run now
}

// Announcements that would make us fetch from another host, fetch without
// end, or carry credentials are not followed; a plain one is.
TEST_F(UpnpBrowserTest, AnnouncementsAreOnlyFollowedToTheirSender) {
  UPNP_IN_PRIVATE_NETWORK();
  testsupport::LogCapture log;
  upnptest::StubServer peer("hostile_descriptions.py", {"8300"});
  ASSERT_TRUE(peer.started()) << peer.error();

  upnp::DeviceDatabase& database = upnp::ControlPoint::shared().deviceDatabase();
  base::UniqueFd sender(::socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &from.sin_addr);
  ASSERT_EQ(::bind(sender.get(), reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(1900);
  inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
  const std::pair<const char*, const char*> announcements[] = {
      {"uuid:away", "http://127.0.0.2:8300/away.xml"},
      {"uuid:huge", "http://127.0.0.1:8300/huge.xml"},
      {"uuid:chunked", "http://127.0.0.1:8300/chunked.xml"},
      {"uuid:redirect", "http://127.0.0.1:8300/redirect.xml"},
      {"uuid:creds", "http://viewer:s3cretpw@127.0.0.1:8300/creds.xml"},
      {"uuid:services", "http://127.0.0.1:8300/services.xml"},
      {"uuid:good", "http://127.0.0.1:8300/good.xml"},  // last: once it is in, the others were handled
  };
  // Sent again every half second, as devices repeat their announcements:
  // the control point may not be listening yet when the first go out.
  const auto announce = [&] {
    for (const auto& [udn, location] : announcements) {
      const std::string datagram =
          std::string("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=60\r\n") +
          "LOCATION: " + location + "\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\nUSN: " + udn +
          "::upnp:rootdevice\r\n\r\n";
      ::sendto(sender.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
    }
  };
  const auto resend = loop.scheduleTimer(500ms, true, [&](base::Timer&) { announce(); });
  announce();
  ASSERT_TRUE(waitFor([&] { return database.contains("uuid:good"); }, 30s)) << peer.error();
  resend->invalidate();
  loop.runFor(500ms);  // a long answer still being read would end by now
  for (const char* udn : {"uuid:away", "uuid:huge", "uuid:chunked", "uuid:redirect", "uuid:creds"})
    EXPECT_FALSE(database.contains(udn)) << udn;
  EXPECT_EQ(peer.error().find("away.xml"), std::string::npos) << "never fetched from elsewhere, nor redirected there";
  EXPECT_EQ(peer.error().find("creds.xml"), std::string::npos) << "never fetched with credentials";
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("s3cretpw"), std::string::npos) << line;

  // Of a device's services, only those at its own host are kept, and
  // events are never sent for elsewhere.
  std::shared_ptr<const upnp::Device> services;
  for (const auto& device : database.rootDevices())
    if (device->UDN == "uuid:services") services = device;
  ASSERT_TRUE(services);
  ASSERT_EQ(services->services.size(), 1u);
  const auto* directory = services->service(upnp::kContentDirectoryType);
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->controlURL, "http://127.0.0.1:8300/ctl/cd");
  EXPECT_EQ(directory->SCPDURL, "http://127.0.0.1:8300/cd.xml");
  EXPECT_EQ(directory->eventSubURL, "");
}

// A server that is found at once, sends the first page of a folder and
// never the rest: the window stays free all along, the rows that came are
// shown, and the folder ends in a message when the deadline passes.
TEST_F(UpnpBrowserTest, ASilentServerNeverHoldsTheWindowAndEndsInAMessage) {
  UPNP_IN_PRIVATE_NETWORK();
  constexpr auto kDeadline = 2s;
  const auto limits = FolderViewController::browseLimits();
  FolderViewController::setBrowseLimits({kDeadline, 10s});
  struct Restore {
    upnp::ContainerBrowse::Limits limits;
    ~Restore() { FolderViewController::setBrowseLimits(limits); }
  } restore{limits};
  upnptest::StubServer slow("slow_media_server.py", {upnptest::kServerAddress});
  ASSERT_TRUE(slow.started()) << slow.error();
  openBrowser();
  ASSERT_TRUE(waitFor([&] { return listShows({"Slow Shelf"}); }, 15s)) << slow.error();

  // The longest time the loop went without turning, from the tap on.
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastTurn = Clock::now();
  Clock::duration longestGap{};
  const auto beat = loop.scheduleTimer(10ms, true, [&](base::Timer&) {
    const auto now = Clock::now();
    longestGap = std::max(longestGap, now - lastTurn);
    lastTurn = now;
  });
  const auto tapped = Clock::now();
  tapDevice("Slow Shelf");
  EXPECT_LT(Clock::now() - tapped, kDeadline / 2) << "the tap came back at once";
  lastTurn = Clock::now();
  ASSERT_TRUE(folder());
  ASSERT_TRUE(waitFor([&] { return titles().size() == 2; }, 5s)) << "the first page is shown as it comes";
  EXPECT_EQ(titles(), (std::vector<std::string>{"Arrived 1", "Arrived 2"}));
  EXPECT_TRUE(folder()->isBrowsing());

  ASSERT_TRUE(waitFor([] { return ui::AlertView::visibleAlert() != nullptr; }, kDeadline + 5s)) << "ends in a message";
  const auto ended = Clock::now() - tapped;
  beat->invalidate();
  EXPECT_GE(ended, kDeadline - 100ms);
  EXPECT_LT(ended, kDeadline + 2s);
  EXPECT_LT(longestGap, kDeadline / 2) << "the loop was held";
  if (const char* dir = std::getenv("PETREL_SCREENSHOT_DIR"))
    driver->writePNG(std::string(dir) + "/upnp-timed-out.png", 2);
  ui::AlertView* alert = ui::AlertView::visibleAlert();
  EXPECT_EQ(alert->title(), base::Bundle::main().localizedString("TxtUpnpTitle"));
  EXPECT_EQ(alert->message(), base::Bundle::main().localizedString("TxtUpnpTimedOut"));
  EXPECT_FALSE(folder()->isBrowsing());
  EXPECT_EQ(titles(), (std::vector<std::string>{"Arrived 1", "Arrived 2"})) << "what arrived stays";

  // Leaving the folder while a listing is still out drops it quietly.
  alert->dismissWithClickedButtonIndex_animated(0, false);
  host->navController()->popViewControllerAnimated(false);
  tapDevice("Slow Shelf");
  ASSERT_TRUE(waitFor([&] { return titles().size() == 2; }, 5s));
  std::weak_ptr<ui::ViewController> gone = host->navController()->viewControllers().back();
  host->navController()->popViewControllerAnimated(false);
  loop.runFor(100ms);
  EXPECT_TRUE(gone.expired());
  loop.runFor(kDeadline + 500ms);
  EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr) << "a folder that is gone says nothing";
}

}  // namespace
