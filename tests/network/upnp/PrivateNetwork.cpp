#include "tests/network/upnp/PrivateNetwork.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "tests/support/Subprocess.h"

namespace upnptest {

namespace {

constexpr char kInsideMark[] = "PETREL_UPNP_PRIVATE_NETWORK";

bool run(std::vector<std::string> argv, std::string* why) {
  std::string err;
  const int status = testsupport::Subprocess::run(argv, nullptr, &err, std::chrono::seconds(10));
  if (status != 0 && why) *why = argv[0] + " " + argv[1] + " failed (" + std::to_string(status) + "): " + err;
  return status == 0;
}

}  // namespace

PrivateNetwork enterPrivateNetwork(std::string* why) {
  if (std::getenv(kInsideMark)) {
    // Loopback as the only network: up, multicast on, the SSDP group routed
    // to it, and an address outside 127/8 (media servers do not announce
    // themselves at a loopback address).
    const bool ready = run({"ip", "link", "set", "lo", "up"}, why) &&
                       run({"ip", "addr", "add", std::string(kServerAddress) + "/24", "dev", "lo"}, why) &&
                       run({"ip", "link", "set", "lo", "multicast", "on"}, why) &&
                       run({"ip", "route", "replace", "239.0.0.0/8", "dev", "lo"}, why);
    EXPECT_TRUE(ready) << (why ? *why : std::string());
    return PrivateNetwork::Inside;
  }
  if (!run({"unshare", "-n", "true"}, why)) {
    if (why) *why = "cannot make a private network namespace (unshare -n needs root or user namespaces): " + *why;
    return PrivateNetwork::Impossible;
  }
  char self[PATH_MAX] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  EXPECT_GT(length, 0);
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
  std::string out, err;
  const int status = testsupport::Subprocess::run(
      {"env", std::string(kInsideMark) + "=1", "unshare", "-n", self, "--gtest_filter=" + filter}, &out, &err,
      std::chrono::seconds(110));
  EXPECT_EQ(status, 0) << "inside the private network:\n" << out << err;
  if (status == 0 && out.find("[  SKIPPED ]") != std::string::npos) {
    if (why) *why = "skipped inside the private network:\n" + out;
    return PrivateNetwork::Impossible;
  }
  return PrivateNetwork::RanElsewhere;
}

}  // namespace upnptest
