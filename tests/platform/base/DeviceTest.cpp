/*
 * Tests the process-wide Device object, whose setters override values that otherwise come from
 * fixed defaults or the running system, such as the processor count, /proc/meminfo and file system
 * sizes. The static parsers languagesFromLocaleTags and parseMemFree are tested with fixed inputs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/Device.h"
#include "tests/support/TempDir.h"

namespace {

class DeviceTest : public ::testing::Test {
 protected:
  // Resetting both before and after each test keeps overrides set by one test from reaching
  // another that uses the same singleton.
  void SetUp() override { base::Device::current().reset(); }
  void TearDown() override { base::Device::current().reset(); }
  base::Device& device = base::Device::current();
};

}  // namespace

// The screen size follows the kind (Pad 768x1024, Phone 320x480) until it is set explicitly. A
// scale of 0 is stored as 1, and reset() restores the kind, scale and size.
TEST_F(DeviceTest, ScreenFollowsTheKindUntilSet) {
  EXPECT_EQ(device.kind(), base::Device::Kind::Pad);
  EXPECT_EQ(device.screenSize(), (base::Device::ScreenSize{768, 1024}));
  device.setKind(base::Device::Kind::Phone);
  EXPECT_EQ(device.screenSize(), (base::Device::ScreenSize{320, 480}));
  device.setScreenSize(base::Device::ScreenSize{320, 568});
  EXPECT_EQ(device.screenSize(), (base::Device::ScreenSize{320, 568}));
  device.setScale(0);
  EXPECT_EQ(device.scale(), 1);
  device.setScale(2);
  EXPECT_EQ(device.scale(), 2);
  device.reset();
  EXPECT_EQ(device.kind(), base::Device::Kind::Pad);
  EXPECT_EQ(device.scale(), 1);
  EXPECT_EQ(device.screenSize(), (base::Device::ScreenSize{768, 1024}));
}

TEST_F(DeviceTest, ProcessorCountComesFromTheSystemUnlessSet) {
  // Without an override, the count is expected to equal the number of online processors reported
  // by sysconf.
  EXPECT_EQ(device.processorCount(), static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
  device.setProcessorCount(2);
  EXPECT_EQ(device.processorCount(), 2);
}

TEST_F(DeviceTest, SystemVersionDefaultsToTheNewestKnown) {
  EXPECT_EQ(device.systemVersion(), "7.0");
  device.setSystemVersion("6.1.3");
  EXPECT_EQ(device.systemVersion(), "6.1.3");
}

// Only Chinese region tags change, to their script: CN and SG become Hans, TW and HK become Hant.
// A bare "zh" and all other tags pass through unchanged.
TEST_F(DeviceTest, ChineseRegionsMapToTheirScripts) {
  const struct {
    const char* tag;
    const char* expected;
  } cases[] = {{"zh-CN", "zh-Hans"}, {"zh-SG", "zh-Hans"}, {"zh-TW", "zh-Hant"}, {"zh-HK", "zh-Hant"},
               {"zh", "zh"},         {"de-DE", "de-DE"},   {"en", "en"}};
  for (const auto& c : cases)
    EXPECT_EQ(base::Device::languagesFromLocaleTags({c.tag}), std::vector<std::string>{c.expected}) << c.tag;
  device.setPreferredLanguages(std::vector<std::string>{"fr", "en"});
  EXPECT_EQ(device.preferredLanguages(), (std::vector<std::string>{"fr", "en"}));
}

// Only the MemFree line counts, read in kB and multiplied by 1024. 8388608 kB is 8388608 * 1024 =
// 2^33 bytes, so a 32-bit result would wrap. A missing number, a non-numeric value, an absent
// MemFree line and empty text all give nullopt.
TEST_F(DeviceTest, ReadsFreeMemoryFromMeminfo) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"MemTotal:       16314720 kB\nMemFree:         1234567 kB\nMemAvailable: 9 kB\n", 1234567ull * 1024},
      // Above 4 GiB: no 32-bit wrap.
      {"MemFree:        8388608 kB\n", 8ull << 30},
      {"MemFree:\n", std::nullopt},
      {"MemFree: lots\n", std::nullopt},
      {"MemTotal: 5 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(base::Device::parseMemFree(c.text), c.bytes) << c.text;
  EXPECT_TRUE(device.freeMemoryBytes().has_value());  // this machine has /proc/meminfo
  // Setting an empty optional forces "unknown" rather than returning to the system reading.
  device.setFreeMemoryBytes(std::optional<std::uint64_t>{});
  EXPECT_FALSE(device.freeMemoryBytes());
}

TEST_F(DeviceTest, DiskSizesOfTheFileSystemHoldingAPath) {
  testsupport::TempDir dir;
  const auto sizes = device.diskSizes(dir.path());
  ASSERT_TRUE(sizes);
  EXPECT_GT(sizes->total, 0u);
  EXPECT_LE(sizes->free, sizes->total);
  // A path that does not exist yields nullopt instead of the sizes of some parent file system.
  EXPECT_FALSE(device.diskSizes(dir.file("missing/deeper")));

  // An override applies to every path, even a nonexistent one, and an empty override makes even a
  // real path report nothing.
  device.setDiskSizes(base::Device::DiskSizes{6ull << 30, 5ull << 30});
  EXPECT_EQ(device.diskSizes("/anywhere"), (base::Device::DiskSizes{6ull << 30, 5ull << 30}));
  device.setDiskSizes(std::optional<base::Device::DiskSizes>{});
  EXPECT_FALSE(device.diskSizes(dir.path()));
}
