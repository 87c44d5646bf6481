// The media-controls service on a private session bus, driven by the
// desktop's own command-line client.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/mediactl/MprisService.h"
#include "tests/support/Deadline.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/TempDir.h"

namespace {

using mediactl::MprisService;
using mediactl::NowPlayingInfo;
using mediactl::NowPlayingInfoCenter;

class MprisServiceTest : public ::testing::Test {
 protected:
  MprisServiceTest() { loop.makeMain(); }
  void SetUp() override { ASSERT_TRUE(bus.started()) << bus.error(); }

  // Runs gdbus against the service; its output.
  static std::string gdbus(const std::vector<std::string>& args, int expectedStatus = 0) {
    int status = -1;
    const std::string out =
        testsupport::PrivateSessionBus::call(MprisService::kBusName, MprisService::kObjectPath, args, &status);
    EXPECT_EQ(status == 0, expectedStatus == 0) << out;
    return out;
  }
  std::string property(const std::string& name) {
    return gdbus({"--method", "org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2.Player", name});
  }

  testsupport::PrivateSessionBus bus;
  base::RunLoop loop;
  NowPlayingInfoCenter center;
};

TEST_F(MprisServiceTest, ControlsArriveAsRemoteSubtypesOnTheMainLoop) {
  std::vector<int> received;
  MprisService service(center);
  ASSERT_TRUE(service.start([&](int subtype) {
    EXPECT_TRUE(base::RunLoop::isMainThread());
    received.push_back(subtype);
  }));
  const struct {
    const char* method;
    int subtype;
  } cases[] = {{"Play", 100}, {"Pause", 101}, {"Stop", 102}, {"PlayPause", 103}, {"Next", 104}, {"Previous", 105}};
  std::vector<int> expected;
  for (const auto& c : cases) {
    gdbus({"--method", std::string("org.mpris.MediaPlayer2.Player.") + c.method});
    expected.push_back(c.subtype);
    ASSERT_TRUE(loop.runUntil([&] { return received.size() == expected.size(); }, std::chrono::seconds(5))) << c.method;
  }
  EXPECT_EQ(received, expected);
  // Opening an address from the bus is refused, and is no command.
  gdbus({"--method", "org.mpris.MediaPlayer2.Player.OpenUri", "file:///etc/passwd"}, 1);
  loop.runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(received, expected);
}

TEST_F(MprisServiceTest, MetadataShowsWhatIsPublished) {
  MprisService service(center);
  ASSERT_TRUE(service.start([](int) {}));
  EXPECT_NE(property("PlaybackStatus").find("'Stopped'"), std::string::npos);
  EXPECT_NE(property("Metadata").find("@a{sv} {}"), std::string::npos) << "nothing plays: no metadata";

  testsupport::TempDir dir;
  const auto published = std::chrono::steady_clock::now();
  center.setNowPlayingInfo(NowPlayingInfo{"Evening news", 42, 5, 1.0f, dir.file("art.png")});
  const std::string metadata = property("Metadata");
  EXPECT_NE(metadata.find("'xesam:title': <'Evening news'>"), std::string::npos) << metadata;
  EXPECT_NE(metadata.find("'mpris:length': <int64 42000000>"), std::string::npos) << metadata;
  EXPECT_NE(metadata.find("'mpris:artUrl': <'file://" + dir.file("art.png") + "'>"), std::string::npos) << metadata;
  EXPECT_NE(property("PlaybackStatus").find("'Playing'"), std::string::npos);
  // Five seconds plus what has passed since publishing, which a loaded
  // machine can make longer than a second.
  const std::string position = property("Position");
  const auto passedUs =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - published).count();
  const size_t at = position.find("<int64 ");
  ASSERT_NE(at, std::string::npos) << position;
  const long long us = std::stoll(position.substr(at + 7));
  EXPECT_GE(us, 5000000) << position;
  EXPECT_LE(us, 5000000 + passedUs) << position;

  center.setNowPlayingInfo(NowPlayingInfo{"Evening news", 42, 7, 0.0f, std::nullopt});
  EXPECT_NE(property("PlaybackStatus").find("'Paused'"), std::string::npos);
  EXPECT_NE(property("Position").find("<int64 7000000>"), std::string::npos) << "a paused position stands still";
}

TEST(MprisServiceOffTest, NoSessionBusIsOffAndSaidOnce) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.file("no-bus"));
  testsupport::LogCapture log;
  NowPlayingInfoCenter center;
  MprisService service(center);
  EXPECT_FALSE(service.start([](int) {}));
  EXPECT_FALSE(service.start([](int) {}));
  EXPECT_FALSE(service.isRunning());
  int lines = 0;
  for (const std::string& line : log.lines()) lines += line.find("media controls off") != std::string::npos;
  EXPECT_EQ(lines, 1);
  center.setNowPlayingInfo(NowPlayingInfo{"still fine", 1, 0, 1.0f, std::nullopt});
  EXPECT_EQ(center.nowPlayingInfo()->title, "still fine") << "publishing works without a bus";
}

}  // namespace
