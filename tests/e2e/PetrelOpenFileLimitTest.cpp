// The program takes every descriptor the system allows: started with the
// usual low soft limit, it runs with the hard one.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/Deadline.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;

namespace {

// The soft and hard "Max open files" of a running process.
std::pair<std::string, std::string> openFileLimits(pid_t pid) {
  std::istringstream limits(testsupport::readFile("/proc/" + std::to_string(pid) + "/limits"));
  for (std::string line; std::getline(limits, line);) {
    if (!line.starts_with("Max open files")) continue;
    std::istringstream fields(line.substr(std::string("Max open files").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    return {soft, hard};
  }
  return {};
}

}  // namespace

TEST(PetrelOpenFileLimit, StartedWithALowSoftLimitItRunsWithTheHardOne) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= 256) GTEST_SKIP() << "the hard limit is already low";
  testsupport::TempDir dir;
  testsupport::Subprocess petrel({"/bin/sh", "-c", "ulimit -Sn 256 && exec \"$0\" \"$@\"", PETREL_EXECUTABLE,
                                  "--headless", "--home", dir.file("home"), "--log-level", "debug"});
  ASSERT_TRUE(petrel.started());
  ASSERT_TRUE(testsupport::Deadline(20s).waitFor([&] {
    return petrel.err().find("main loop running") != std::string::npos;
  })) << petrel.err();
  const auto [soft, hard] = openFileLimits(petrel.pid());
  EXPECT_FALSE(hard.empty());
  EXPECT_EQ(soft, hard);
  EXPECT_NE(soft, "256");
  petrel.signal(SIGTERM);
  EXPECT_EQ(petrel.wait(10s), 0) << petrel.err();
}
