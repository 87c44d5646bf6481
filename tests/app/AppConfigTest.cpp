/*
 * Checks AppConfig's device queries against the test device: pad or phone, tall screen, the system
 * version as a number, a simplified-Chinese preference, core count, disk sizes and free memory.
 * Each test sets one property through base::Device::current() and reads AppConfig's answer back.
 * Tables of cases cover the edge values, such as an empty version, zero processors, a failed disk
 * query and memory beyond the range of int.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/AppConfig.h"
#include "tests/app/TestHome.h"

namespace {

class AppConfigTest : public ::testing::Test {
 protected:
  testsupport::TestHome home;
  // A reference to the process-wide current device; each test changes its properties through it
  // before asking AppConfig.
  base::Device& device = base::Device::current();
};

}  // namespace

TEST_F(AppConfigTest, PadOrPhone) {
  // The test device starts as a pad, so the answer is yes until the kind is switched to phone.
  EXPECT_TRUE(AppConfig::isPad());
  device.setKind(base::Device::Kind::Phone);
  EXPECT_FALSE(AppConfig::isPad());
}

TEST_F(AppConfigTest, TallScreenInEitherOrientation) {
  const struct {
    double w, h;
    bool tall;
  } cases[] = {{320, 568, true}, {568, 320, true}, {320, 480, false}, {768, 1024, false}, {1024, 768, false}};
  for (const auto& c : cases) {
    device.setScreenSize(base::Device::ScreenSize{c.w, c.h});
    EXPECT_EQ(AppConfig::islongface(), c.tall) << c.w << "x" << c.h;
  }
}

TEST_F(AppConfigTest, SystemVersionAsADecimalFraction) {
  const struct {
    const char* text;
    float value;
  } cases[] = {{"6.1.3", 6.1f}, {"7", 7.0f}, {"7.0.4", 7.0f}, {"", 0.0f}, {"x", 0.0f}};
  for (const auto& c : cases) {
    device.setSystemVersion(c.text);
    EXPECT_FLOAT_EQ(AppConfig::getIOSVersion(), c.value) << c.text;
  }
  device.setSystemVersion(std::nullopt);
  // With no version reported at all the answer is 7.0, unlike an empty version string, which gives
  // 0.
  EXPECT_FLOAT_EQ(AppConfig::getIOSVersion(), 7.0f);
}

TEST_F(AppConfigTest, ChineseOnlyForSimplifiedFirst) {
  const struct {
    std::vector<std::string> languages;
    bool chinese;
  } cases[] = {
      {{"zh-Hans", "en"}, true}, {{"zh-Hant"}, false}, {{"en", "zh-Hans"}, false}, {{"zh"}, false}, {{}, false}};
  for (const auto& c : cases) {
    device.setPreferredLanguages(c.languages);
    EXPECT_EQ(AppConfig::isChinese(), c.chinese) << (c.languages.empty() ? "(none)" : c.languages[0]);
  }
}

TEST_F(AppConfigTest, ProcessorCountNeverBelowOne) {
  device.setProcessorCount(8);
  EXPECT_EQ(AppConfig::getNumberOfCores(), 8);
  device.setProcessorCount(0);
  // A report of zero processors reads as one.
  EXPECT_EQ(AppConfig::getNumberOfCores(), 1);
}

TEST_F(AppConfigTest, DiskFiguresIn64BitAndZeroOnFailure) {
  // 64 GiB total and 6 GiB free, both beyond 32 bits, so the exact float results show the sizes
  // are not cut to 32-bit integers.
  device.setDiskSizes(base::Device::DiskSizes{64ull << 30, 6ull << 30});
  EXPECT_FLOAT_EQ(AppConfig::getTotalDiskSpaceInBytes(), 68719476736.0f);
  EXPECT_FLOAT_EQ(AppConfig::getFreeDiskSpaceInBytes(), 6442450944.0f);
  // An empty optional stands for a failed query, and both figures then read as zero.
  device.setDiskSizes(std::optional<base::Device::DiskSizes>{});
  EXPECT_EQ(AppConfig::getFreeDiskSpaceInBytes(), 0.0f);
  EXPECT_EQ(AppConfig::getTotalDiskSpaceInBytes(), 0.0f);
  device.setDiskSizes(std::nullopt);  // back to the real file system of the library
  EXPECT_GT(AppConfig::getTotalDiskSpaceInBytes(), 0.0f);
}

TEST_F(AppConfigTest, FreeMemoryInKilobytes) {
  const struct {
    std::optional<std::uint64_t> bytes;
    int kb;
  } cases[] = {{8ull << 30, 8388608}, {4096, 4}, {1023, 0}, {std::uint64_t{1} << 50, INT_MAX}, {std::nullopt, -1}};
  for (const auto& c : cases) {
    device.setFreeMemoryBytes(c.bytes);
    EXPECT_EQ(AppConfig::getAvailableMemoryInKB(), c.kb);
  }
}
