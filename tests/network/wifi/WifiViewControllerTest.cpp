// The Wi-Fi transfer page hosted as the library screen hosts it, driven as
// a user would: the switches start and stop real servers on the main run
// loop, a taken port turns the switch back off with an alert, the device
// stays awake while either server runs, the addresses, the upload progress
// and the file list the web page shows.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/CustomProgressView.h"
#include "app/DataHelper.h"
#include "media/MediaFactory.h"
#include "media/MediaItem.h"
#include "platform/net/HttpServer.h"
#include "network/WifiViewController.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/InterfaceAddress.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "tests/app/TestHome.h"
#include "tests/library/RestartedLibrary.h"
#include "tests/support/ScreenPixels.h"
#include "tests/support/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using testsupport::writeFile;

// A listening socket on a port of the system's choosing, taking it.
struct TakenPort {
  // sin_port stays zero in the value-initialised address, so bind lets the system pick a free
  // port; listen keeps that port held for the object's life, and getsockname reads the chosen
  // number back into port.
  TakenPort() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd.get(), 1);
    socklen_t len = sizeof addr;
    getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  // This default member initializer runs before the constructor body, so the socket already exists
  // when the body binds it.
  base::UniqueFd fd{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  uint16_t port = 0;
};

// Each test gets its own real-clock loop, a phone device and English texts; the destructor puts
// back the languages, application, device, address source and UPnP browser factory so the next
// test starts from the defaults.
class WifiPageTest : public ::testing::Test {
 protected:
  // The address source captures this and reads the address member on every call, so a test that
  // resets address before show() sees no address; the destructor clears the source before the
  // fixture the lambda points at goes away.
  WifiPageTest() {
    loop.makeMain();
    base::Bundle::main().setPreferredLanguages({"en"});
    ui::Application::sharedApplication().reset();
    base::Device::current().setKind(base::Device::Kind::Phone);
    net::InterfaceAddress::setSource([this] { return address; });
  }
  // A still-visible alert is dismissed first, then the page is released ahead of the navigation
  // and window that hold its host; the remaining lines return process-wide settings to their
  // defaults.
  ~WifiPageTest() override {
    if (auto* alert = ui::AlertView::visibleAlert()) alert->dismissWithClickedButtonIndex_animated(0, false);
    page.reset();
    navigation.reset();
    window.reset();
    WifiViewController::setUpnpBrowserFactory({});
    net::InterfaceAddress::setSource({});
    base::Bundle::main().setPreferredLanguages({});
    ui::Application::sharedApplication().reset();
    base::Device::current().reset();
  }

  // The page inside a host screen under a navigation bar, as the library
  // screen shows its pages.
  void show(ui::Rect frame = {0, 0, 320, 480}) {
    // The host is a plain view controller under the navigation; the page's view is added to the
    // host's view rather than pushed, so the host's navigation is the one the UPnP row pushes
    // onto.
    host = std::make_shared<ui::ViewController>("");
    host->view()->setBackgroundColor(
        ui::Color::colorWithRed_green_blue_alpha(0x1c / 255.0, 0x1c / 255.0, 0x1e / 255.0, 1));
    navigation = std::make_shared<ui::NavigationController>(host);
    window = std::make_shared<ui::Window>(frame);
    driver = std::make_unique<ui::TestDriver>(*window, &loop);
    ui::ViewController::setRootViewController(*window, navigation);
    window->makeKeyAndVisible();
    // Laid out before the page is made, so the host bounds read for adjustFrameSize are already
    // the laid-out ones.
    window->layoutIfNeeded();
    page = std::make_shared<WifiViewController>();
    // Ports of 0 leave the choice to the system, so tests read the bound port from the running
    // server instead of assuming one; the taken-port test replaces them after show().
    page->setPorts(0, 0);
    page->setParentDel(host.get());
    page->adjustFrameSize(host->view()->bounds().size);
    host->view()->addSubview(page->view());
    window->layoutIfNeeded();
    // Runs whatever is pending on the loop so each test starts from a settled page.
    driver->runPending();
  }
  // True while the application's idle timer is disabled, which is how the tests see the device
  // kept awake.
  bool idleTimerOff() const { return ui::Application::sharedApplication().isIdleTimerDisabled(); }
  // Runs a client to its end while the page's loop turns; its output and errors.
  std::pair<std::string, std::string> runPeer(std::vector<std::string> argv) {
    testsupport::Subprocess client(std::move(argv));
    // Polls the child with a zero wait between turns of the loop, so the page's servers in this
    // process keep answering it; after 60 seconds the expectation fails but whatever output there
    // is still gets returned.
    EXPECT_TRUE(
        loop.runUntil([&] { return client.wait(std::chrono::milliseconds(0)).has_value(); }, std::chrono::seconds(60)));
    return {client.out(), client.err()};
  }
  // The result says whether the tap reached the button; the pending run afterwards lets the
  // switch's work, a server start or an alert, finish before the caller checks anything.
  bool tapSwitch(const std::shared_ptr<ui::Button>& button) {
    const bool reached = driver->tap(button.get());
    driver->runPending();
    return reached;
  }

  testsupport::TestHome home;
  // Real time, since the servers talk over sockets to client processes that run on the wall clock.
  base::RunLoop loop{base::RunLoop::ClockKind::Real};
  // The address the page is told this machine has; a test resets it to see the no-address label.
  std::optional<std::string> address = std::string("192.168.7.21");
  std::shared_ptr<ui::ViewController> host;
  std::shared_ptr<ui::NavigationController> navigation;
  std::shared_ptr<ui::Window> window;
  std::unique_ptr<ui::TestDriver> driver;
  std::shared_ptr<WifiViewController> page;
};

TEST_F(WifiPageTest, FtpSwitchServesTheLibraryToARealClientAndStopsIt) {
  // "record" sits in the documents folder but is kept from clients: the listing below shows only
  // clip.mp4.
  writeFile(home.doc("clip.mp4"), "video");
  writeFile(home.doc("record"), "records");
  show();
  ASSERT_TRUE(tapSwitch(page->ftpSwitch()));
  ASSERT_NE(page->theServer(), nullptr);
  const uint16_t port = page->theServer()->port();
  // A tag of 1 marks the switch on and 0 marks it off, as the later checks read it.
  EXPECT_EQ(page->ftpSwitch()->tag(), 1);
  EXPECT_EQ(page->ftpUrlLabel()->text(), "ftp://192.168.7.21:" + std::to_string(port));
  EXPECT_EQ(page->baseDir(), home.documents());
  EXPECT_TRUE(idleTimerOff());

  // A client lists the root and stores a file while the page's loop turns;
  // the web page's list then has the new file.
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  // The FTP client lists the root, then stores a one-byte new.mkv; sorted() makes the printed list
  // independent of the server's order.
  auto client = runPeer({python, "-c",
                         "import ftplib,io; f=ftplib.FTP(); f.connect('127.0.0.1'," + std::to_string(port) +
                             ",timeout=20); f.login('u','p'); print(sorted(f.nlst()));"
                             " f.storbinary('STOR new.mkv', io.BytesIO(b'n')); f.quit()"});
  EXPECT_EQ(client.first, "['clip.mp4']\n") << client.second;
  // The page's own list, read after the client ends, has the stored file beside clip.mp4.
  EXPECT_EQ(page->fileList(), (std::vector<std::string>{"clip.mp4", "new.mkv"}));

  ASSERT_TRUE(tapSwitch(page->ftpSwitch()));
  EXPECT_EQ(page->ftpSwitch()->tag(), 0);
  EXPECT_EQ(page->theServer(), nullptr);
  EXPECT_EQ(page->ftpUrlLabel()->text(), "");
  EXPECT_FALSE(idleTimerOff());
  // Nothing listens there any more.
  base::UniqueFd probe(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connection to the loopback port shows the listener was closed, not just the switch
  // turned off.
  EXPECT_NE(connect(probe.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
}

// A client's RNFR/RNTO carries what the library keeps about the entry and
// everything inside it: the next run finds the positions at the new paths.
TEST_F(WifiPageTest, FtpRenamesTakeTheRecordsAlong) {
  fs::create_directories(home.doc("Films"));
  writeFile(home.doc("Films/clip.mp4"), "video");
  writeFile(home.doc("solo.mkv"), "video");
  // Each record comes from a MediaItem at the file's path with a resume position (4 and 33, of
  // 600) and is saved through DataHelper before the library loads them.
  std::vector<std::string> records;
  for (const auto& [name, position] : {std::pair{"Films/clip.mp4", 4}, std::pair{"solo.mkv", 33}}) {
    MediaItem played;
    played.setMediaPath(home.doc(name));
    played.setCurrentTime(position);
    played.setTotalTime(600);
    records.push_back(played.getInfoString());
  }
  DataHelper::saveMediaInfo(records);
  MediaFactory library;
  library.initMedias_withDirectory(0, std::nullopt);
  // The provider points DataHelper at this library so the server's renames update its records; it
  // is cleared at the end of the test.
  DataHelper::setMediaFactoryProvider([&library] { return &library; });
  show();
  ASSERT_TRUE(tapSwitch(page->ftpSwitch()));
  ASSERT_NE(page->theServer(), nullptr);
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  auto client =
      runPeer({python, "-c",
               "import ftplib; f=ftplib.FTP(); f.connect('127.0.0.1'," + std::to_string(page->theServer()->port()) +
                   ",timeout=20); f.login('u','p'); print(f.rename('Films','Movies'));"
                   " print(f.rename('solo.mkv','Movies/solo.mkv')); f.quit()"});
  // One "250 Renamed." per rename: the folder Films to Movies, then solo.mkv moved into it.
  EXPECT_EQ(client.first, "250 Renamed.\n250 Renamed.\n") << client.second;
  library.saveMediaInfos();  // as the program does when it ends

  // clip.mp4 was renamed only through its folder, so its record had to follow the folder rename;
  // solo.mkv's followed a file move.
  EXPECT_EQ(testsupport::resumePositionAfterRestart(home.doc("Movies"), "clip.mp4"), 4);
  EXPECT_EQ(testsupport::resumePositionAfterRestart(home.doc("Movies"), "solo.mkv"), 33);
  DataHelper::setMediaFactoryProvider({});
}

TEST_F(WifiPageTest, ATakenPortTurnsEitherSwitchBackOffWithAnAlert) {
  TakenPort taken;
  show();
  // Both servers get the port TakenPort already listens on, so either start has to fail.
  page->setPorts(taken.port, taken.port);
  ASSERT_TRUE(tapSwitch(page->ftpSwitch()));
  EXPECT_EQ(page->ftpSwitch()->tag(), 0);
  EXPECT_EQ(page->theServer(), nullptr);
  EXPECT_EQ(page->ftpUrlLabel()->text(), "");
  EXPECT_FALSE(idleTimerOff());
  ui::AlertView* alert = ui::AlertView::visibleAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "The FTP server could not start");
  // The alert's message names the port that was refused.
  EXPECT_NE(alert->message().find(std::to_string(taken.port)), std::string::npos) << alert->message();
  // Dismissed so the alert read after the HTTP tap is that server's own.
  alert->dismissWithClickedButtonIndex_animated(0, false);

  ASSERT_TRUE(tapSwitch(page->httpSwitch()));
  EXPECT_EQ(page->httpSwitch()->tag(), 0);
  EXPECT_FALSE(page->httpRunning());
  EXPECT_EQ(page->urlLabel()->text(), "");
  EXPECT_FALSE(idleTimerOff());
  alert = ui::AlertView::visibleAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "The web upload server could not start");
}

TEST_F(WifiPageTest, DeviceStaysAwakeWhileEitherServerRuns) {
  show();
  ASSERT_TRUE(tapSwitch(page->httpSwitch()));
  ASSERT_TRUE(page->httpRunning());
  EXPECT_EQ(page->urlLabel()->text(), "http://192.168.7.21:" + std::to_string(page->httpServer()->port()));
  ASSERT_TRUE(tapSwitch(page->ftpSwitch()));
  EXPECT_TRUE(idleTimerOff());
  ASSERT_TRUE(tapSwitch(page->ftpSwitch()));  // FTP off, HTTP still on
  EXPECT_TRUE(idleTimerOff());
  // The idle timer comes back only once the last running server stops.
  ASSERT_TRUE(tapSwitch(page->httpSwitch()));
  EXPECT_FALSE(page->httpRunning());
  EXPECT_FALSE(idleTimerOff());
  EXPECT_EQ(page->urlLabel()->text(), "");
}

TEST_F(WifiPageTest, WithoutAnAddressTheLabelSaysError) {
  address.reset();
  show();
  ASSERT_TRUE(tapSwitch(page->ftpSwitch()));
  ASSERT_NE(page->theServer(), nullptr);
  // With no address the host part of the URL reads "error" while the port is still the real one.
  EXPECT_EQ(page->ftpUrlLabel()->text(), "ftp://error:" + std::to_string(page->theServer()->port()));
}

TEST_F(WifiPageTest, UploadNotificationsShowTheNameAndPercentage) {
  show();
  // Nothing of the upload shows until a start notification arrives.
  EXPECT_TRUE(page->progress()->isHidden());
  EXPECT_TRUE(page->lbFileName()->isHidden());
  auto& center = base::NotificationCenter::defaultCenter();
  center.post("UploadingStarted", std::string("holiday.mkv"));
  // The progress is posted as text: 0.523411 shows as 52.34%, the fraction times 100 with two
  // decimals, and the bar takes the fraction itself.
  center.post("UploadingProgress", std::string("0.523411"));
  EXPECT_FALSE(page->progress()->isHidden());
  EXPECT_FALSE(page->lbProgress()->isHidden());
  EXPECT_EQ(page->lbFileName()->text(), "holiday.mkv");
  EXPECT_EQ(page->lbProgress()->text(), "52.34%");
  EXPECT_FLOAT_EQ(page->progress()->progress(), 0.523411f);
  center.post("UploadingProgress", std::string("1.000000"));
  EXPECT_EQ(page->lbProgress()->text(), "100.00%");
  // Text that is not a number shows as 0.00%.
  center.post("UploadingProgress", std::string("garbage"));
  EXPECT_EQ(page->lbProgress()->text(), "0.00%");
}

TEST_F(WifiPageTest, BrowserUploadShowsItsProgressAndLandsInTheLibrary) {
  writeFile(home.doc("clip.mp4"), "old");
  show();
  ASSERT_TRUE(tapSwitch(page->httpSwitch()));
  ASSERT_TRUE(page->httpRunning());
  const std::string base = "http://127.0.0.1:" + std::to_string(page->httpServer()->port());
  const std::string upload = home.paths().caches + "/clip.mp4";
  // 3 << 20 is 3,145,728 bytes, uploaded under the name clip.mp4, which the documents folder
  // already has.
  writeFile(upload, std::string(3 << 20, 'v'));
  auto r = runPeer({"curl", "-sS", "--max-time", "60", "-F", "newfile=@" + upload, base + "/files"});
  EXPECT_EQ(r.second, "");
  EXPECT_FALSE(page->progress()->isHidden());
  EXPECT_EQ(page->lbFileName()->text(), "clip.mp4");
  // By the time curl has ended the progress reads 100.00%, under the uploaded file's name.
  EXPECT_EQ(page->lbProgress()->text(), "100.00%");
  EXPECT_EQ(testsupport::readFile(home.doc("clip.mp4")), "old");
  // The taken name becomes "clip (1).mp4" and the old file keeps its content.
  EXPECT_EQ(testsupport::readFile(home.doc("clip (1).mp4")), std::string(3 << 20, 'v'));
  r = runPeer({"curl", "-sS", "--max-time", "60", base + "/files"});
  // The listing is in name order with ids counting from 0, and each href percent-encodes the name:
  // space as %20, parentheses as %28 and %29.
  EXPECT_EQ(r.first,
            "[{\"name\":\"clip (1).mp4\",\"id\":0,\"href\":\"/files/clip%20%281%29.mp4\"},"
            "{\"name\":\"clip.mp4\",\"id\":1,\"href\":\"/files/clip.mp4\"}]");
}

TEST_F(WifiPageTest, FileListAndItsChangesKeepToTheLibraryRules) {
  fs::create_directories(home.doc("Movies"));
  fs::create_directories(home.doc("Private"));
  writeFile(home.doc("Movies/a.mp4"), "a");
  writeFile(home.doc("Private/secret.mp4"), "s");
  writeFile(home.doc("record"), "records");
  writeFile(home.doc(".hidden"), "h");
  writeFile(home.doc("clip.mp4"), "old");
  // A password on the Private folder's item keeps that folder and its contents out of the list and
  // out of the lookups and deletes below.
  MediaItem locked;
  locked.setMediaPath(home.doc("Private"));
  locked.setPassword("1234");
  show();
  // Folders and their files appear as relative paths; record, .hidden and the locked folder are
  // left out.
  EXPECT_EQ(page->fileList(), (std::vector<std::string>{"Movies", "Movies/a.mp4", "clip.mp4"}));
  EXPECT_EQ(page->numberOfFiles(), 3);
  EXPECT_EQ(page->fileNameAtIndex(1), "Movies/a.mp4");
  // Index 3 is one past the end and yields an empty name.
  EXPECT_EQ(page->fileNameAtIndex(3), "");
  EXPECT_EQ(page->filePathForFileName("Movies/a.mp4"), home.doc("Movies/a.mp4"));
  // Refused: a name that climbs out with .., the record file, anything under the locked folder,
  // the empty name, "." and an absolute path.
  for (const char* refused : {"../record", "record", "Private/secret.mp4", "", ".", "/etc/passwd"})
    EXPECT_EQ(page->filePathForFileName(refused), std::nullopt) << refused;

  // An upload onto a taken name gets a free one; the old file stays.
  const std::string temp = home.paths().uploads + "/upload.tmp";
  writeFile(temp, "new");
  EXPECT_TRUE(page->newFileDidUpload_inTempPath(std::string("clip.mp4"), temp).done());
  EXPECT_EQ(testsupport::readFile(home.doc("clip.mp4")), "old");
  EXPECT_EQ(testsupport::readFile(home.doc("clip (1).mp4")), "new");
  // The list grows from 3 to 4 with the new name.
  EXPECT_EQ(page->numberOfFiles(), 4);

  // Refusals answer with status 404, including a path that reaches record through Movies/.., and
  // the files stay where they were.
  for (const char* refused : {"record", "Private", "Movies/../record"})
    EXPECT_EQ(page->fileShouldDelete(refused).status, 404) << refused;
  EXPECT_TRUE(fs::exists(home.doc("record")));
  EXPECT_TRUE(fs::exists(home.doc("Private/secret.mp4")));
  // Deleting a folder takes its contents with it, so the list drops both Movies and Movies/a.mp4.
  EXPECT_TRUE(page->fileShouldDelete("Movies").done());
  EXPECT_FALSE(fs::exists(home.doc("Movies")));
  EXPECT_EQ(page->fileList(), (std::vector<std::string>{"clip (1).mp4", "clip.mp4"}));
}

TEST_F(WifiPageTest, UpnpRowOpensTheBrowserOnTheHostsNavigation) {
  std::shared_ptr<ui::ViewController> opened;
  WifiViewController::setUpnpBrowserFactory([&] {
    opened = std::make_shared<ui::ViewController>("");
    return opened;
  });
  show();
  // Section 0 is the FTP section and its row opens nothing; section 1's row calls the factory, and
  // its controller is pushed onto the host's navigation.
  page->tableView_didSelectRowAtIndexPath(page->tblWifi().get(), ui::IndexPath{0, 0});
  EXPECT_EQ(opened, nullptr);
  page->tableView_didSelectRowAtIndexPath(page->tblWifi().get(), ui::IndexPath{1, 0});
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(navigation->topViewController(), opened.get());
}

// Both device kinds with the web server on and an upload under way; the
// address shows in its colour. PETREL_SCREENSHOT_DIR keeps the pictures.
TEST_F(WifiPageTest, RendersThePanelOnPhoneAndPad) {
  // Each device screen gets a fresh window and page from show(); the page is released at the end
  // of each turn before the next one is built.
  for (const testsupport::DeviceScreen& k : testsupport::kDeviceScreens) {
    SCOPED_TRACE(k.name);
    base::Device::current().setKind(k.kind);
    show(k.frame);
    ASSERT_TRUE(tapSwitch(page->httpSwitch()));
    ASSERT_TRUE(tapSwitch(page->ftpSwitch()));
    // A long name and 63.42% progress, so the rendered picture includes the upload row.
    base::NotificationCenter::defaultCenter().post("UploadingStarted", std::string("Holiday in Yunnan 2026.mkv"));
    base::NotificationCenter::defaultCenter().post("UploadingProgress", std::string("0.634200"));
    window->layoutIfNeeded();
    // Rendered at scale 2; the test destroys the surface itself once it is kept.
    cairo_surface_t* surface = ui::Renderer::renderToSurface(*window, 2);
    ASSERT_TRUE(surface);
    // A label with a window is part of the view tree that was rendered.
    EXPECT_TRUE(page->urlLabel()->window() != nullptr);
    testsupport::keepScreenshot(surface, std::string("wifi-") + k.name);
    cairo_surface_destroy(surface);
    page.reset();
  }
}

// The Chinese texts fit the phone's panel as the English ones do.
TEST_F(WifiPageTest, RendersInSimplifiedChinese) {
  // Set before show() so the page is built with Chinese texts from the start.
  base::Bundle::main().setPreferredLanguages({"zh-Hans"});
  show();
  EXPECT_EQ(page->uLabel()->text(), "本网络中的地址");
  // The section headings are translated like every other text on the page.
  for (int section : {0, 1}) {
    ui::View* header = page->tblWifi()->headerViewForSection(section);
    ASSERT_NE(header, nullptr) << section;
    ASSERT_FALSE(header->subviews().empty());
    // The heading is taken as the header's first subview, which has to be a label.
    auto* heading = dynamic_cast<ui::Label*>(header->subviews().front().get());
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), section == 0 ? "无线 FTP" : "UPnP 媒体服务器");
  }
  cairo_surface_t* surface = ui::Renderer::renderToSurface(*window, 2);
  ASSERT_TRUE(surface);
  testsupport::keepScreenshot(surface, "wifi-phone-zh-Hans");
  cairo_surface_destroy(surface);
}

}  // namespace
