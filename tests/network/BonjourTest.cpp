#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/RunLoop.h"
#include "platform/net/HttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace {

// libdbus reads the system bus address once per process, so every test here
// uses the same one: a private bus that exists only while a test runs it.
std::string privateBusFolder() {
  static const std::string folder = "/tmp/petrel-bonjour-test-" + std::to_string(::getpid());
  return folder;
}
std::string privateBusAddress() { return "unix:path=" + privateBusFolder() + "/bus"; }

// Without an Avahi daemon (no system bus at all here) the server still
// serves, and the missing daemon is said once, not at every switch-on.
TEST(BonjourTest, AMissingDaemonIsLoggedOnceAndNeverStopsTheServer) {
  base::RunLoop loop;
  loop.makeMain();
  testsupport::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", privateBusAddress());
  testsupport::LogCapture log;
  net::HttpServer server;
  server.setType("_http._tcp.");
  server.setName("Petrel test");
  server.setPort(0);
  for (int i = 0; i < 3; ++i) {
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    loop.runFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(server.isRunning());
    server.stop();
  }
  size_t said = 0;
  for (const auto& line : log.lines()) said += line.find("Bonjour publishing unavailable") != std::string::npos;
  EXPECT_EQ(said, 1u);
}

}  // namespace

namespace {

// A private system bus and an Avahi daemon in a network namespace of its own
// (one veth pair, nothing reaches the machine's network): the service the
// server publishes is what avahi-browse sees, and it goes with stop().
class BonjourDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/dbus-daemon", "/usr/sbin/avahi-daemon", "/usr/bin/avahi-browse",
                             "/usr/bin/unshare", "/usr/sbin/ip"}) {
      if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is missing (scripts/setup.sh installs it)";
    }
    if (testsupport::Subprocess::run({"unshare", "-n", "true"}) != 0)
      GTEST_SKIP() << "cannot make a network namespace here (unshare -n needs CAP_SYS_ADMIN)";
    loop.makeMain();
    ::mkdir(privateBusFolder().c_str(), 0700);
    bus = privateBusFolder() + "/bus";
    testsupport::writeFile(tmp.file("bus.conf"),
                           "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>system</type><listen>unix:path=" +
                               bus +
                               "</listen>"
                               "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                               "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
    testsupport::writeFile(tmp.file("avahi.conf"),
                           "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=v0\n[wide-area]\n"
                           "enable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n");
    env = std::make_unique<testsupport::ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", privateBusAddress());
    dbus = std::make_unique<testsupport::Subprocess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + tmp.file("bus.conf"), "--nofork", "--nopidfile"});
    ASSERT_TRUE(loop.runUntil([&] { return ::access(bus.c_str(), F_OK) == 0; }, std::chrono::seconds(10)))
        << dbus->err();
    avahi = std::make_unique<testsupport::Subprocess>(std::vector<std::string>{
        "unshare", "-n", "sh", "-c",
        "ip link add v0 type veth peer name v1 && ip link set v1 up && ip link set v0 up && "
        "ip addr add 192.0.2.1/24 dev v0 && exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f " +
            tmp.file("avahi.conf")});
  }

  void TearDown() override {
    avahi.reset();
    dbus.reset();
    ::unlink(bus.c_str());
    ::rmdir(privateBusFolder().c_str());
  }

  // avahi-browse's parsable lines for _http._tcp, resolved.
  std::string browse() {
    testsupport::Subprocess child({"avahi-browse", "-rtp", "_http._tcp"});
    std::optional<int> status;
    loop.runUntil([&] { return (status = child.wait(std::chrono::milliseconds(0))).has_value(); },
                  std::chrono::seconds(20));
    return child.out();
  }

  base::RunLoop loop;
  testsupport::TempDir tmp;
  std::string bus;
  std::unique_ptr<testsupport::ScopedEnv> env;
  std::unique_ptr<testsupport::Subprocess> dbus, avahi;
};

TEST_F(BonjourDaemonTest, BrowsersSeeTheServiceWhileTheServerRuns) {
  net::HttpServer server;
  server.setType("_http._tcp.");
  server.setName("Petrel test");
  server.setPort(0);
  std::string error;
  ASSERT_TRUE(server.start(&error)) << error;
  ASSERT_TRUE(loop.runUntil([&] { return server.isPublished(); }, std::chrono::seconds(20)))
      << "not published; daemon said: " << avahi->err();
  const std::string seen = browse();
  EXPECT_NE(seen.find("Petrel\\032test;Web Site;local;"), std::string::npos) << seen;
  EXPECT_NE(seen.find(";192.0.2.1;" + std::to_string(server.port()) + ";"), std::string::npos) << seen;

  // Withdrawn: gone from the daemon once its goodbye has passed (about a second).
  server.stop();
  bool gone = false;
  for (int i = 0; i < 10 && !gone; ++i) {
    loop.runFor(std::chrono::milliseconds(500));
    gone = browse().find("Petrel\\032test") == std::string::npos;
  }
  EXPECT_TRUE(gone);
}

}  // namespace
