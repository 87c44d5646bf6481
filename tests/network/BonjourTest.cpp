#include <gtest/gtest.h>

#include "platform/base/RunLoop.h"
#include "platform/net/HttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedGlobals.h"

namespace {

// Without an Avahi daemon (no system bus at all here) the server still
// serves, and the missing daemon is said once, not at every switch-on.
TEST(BonjourTest, AMissingDaemonIsLoggedOnceAndNeverStopsTheServer) {
  base::RunLoop loop;
  loop.makeMain();
  testsupport::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/petrel-test-bus");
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
