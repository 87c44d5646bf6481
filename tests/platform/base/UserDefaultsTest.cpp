#include "platform/base/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "platform/base/PropertyList.h"
#include "tests/platform/base/ScopedProcessState.h"
#include "tests/platform/base/ValuePrinter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using base::UserDefaults;
using base::Value;

namespace {

class UserDefaultsFile : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  // In a folder that does not exist yet: synchronize() has to create it.
  const std::string path = dir.file("config/petrel/Settings.plist");
};

Value::Dictionary everyType() {
  return {
      {"bool", true},
      {"int", -1234567890123},
      {"real", 0.1},
      {"string",
       "Zur\xC3\xBC"
       "ck <&>"},
      {"data", Value::Data{0, 0xFF, 0x10}},
      {"date", base::Date{700000000}},
      {"array", Value::Array{1, "two", Value::Array{false}}},
      {"dict", Value::Dictionary{{"volume", 0.75}, {"muted", false}, {"nested", Value::Dictionary{}}}},
  };
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

}  // namespace

TEST_F(UserDefaultsFile, EveryTypeSurvivesAWriteAndAFreshLoad) {
  {
    UserDefaults defaults(path);
    for (const auto& [key, value] : everyType()) defaults.set(key, value);
    ASSERT_TRUE(defaults.synchronize());
  }
  EXPECT_EQ(testsupport::readFile(path).rfind("<?xml", 0), 0u);
  UserDefaults reloaded(path);
  EXPECT_EQ(reloaded.dictionaryRepresentation(), everyType());
  EXPECT_EQ(reloaded.arrayForKey("array"), *everyType().at("array").asArray());
  EXPECT_EQ(reloaded.dictionaryForKey("dict"), *everyType().at("dict").asDictionary());
}

TEST_F(UserDefaultsFile, FileIsPrivateToTheUserWhateverTheUmask) {
  testsupport::ScopedUmask umask(0);
  UserDefaults defaults(path);
  defaults.setBool("seen", true);
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(fs::path(path).parent_path().string()), 0700u);
}

TEST(UserDefaults, TypedGettersConvertBetweenRelatedTypes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::int64_t i64max = std::numeric_limits<std::int64_t>::max();
  const struct {
    Value stored;
    std::optional<std::string> string;
    std::int64_t integer;
    bool boolean;
    double real;
  } cases[] = {
      {"42abc", "42abc", 42, true, 42.0},
      {" -3 ", " -3 ", -3, true, -3.0},
      {"0", "0", 0, false, 0.0},
      {"2.75", "2.75", 2, true, 2.75},
      {"0.5", "0.5", 0, false, 0.5},
      {"1,5", "1,5", 1, true, 1.0},
      {"YES", "YES", 0, true, 0.0},
      {"yes", "yes", 0, true, 0.0},
      {" True ", " True ", 0, true, 0.0},
      {"NO", "NO", 0, false, 0.0},
      {"false", "false", 0, false, 0.0},
      {"maybe", "maybe", 0, false, 0.0},
      {"", "", 0, false, 0.0},
      {7, "7", 7, true, 7.0},
      {0, "0", 0, false, 0.0},
      {-12, "-12", -12, true, -12.0},
      {2.9, "2.9", 2, true, 2.9},
      {-2.9, "-2.9", -2, true, -2.9},
      {0.0, "0", 0, false, 0.0},
      {1e30, "1e+30", i64max, true, 1e30},
      {nan, "nan", 0, true, nan},
      {true, "1", 1, true, 1.0},
      {false, "0", 0, false, 0.0},
      {Value::Data{1}, std::nullopt, 0, false, 0.0},
      {base::Date{5}, std::nullopt, 0, false, 0.0},
      {Value::Array{1}, std::nullopt, 0, false, 0.0},
      {Value::Dictionary{{"a", 1}}, std::nullopt, 0, false, 0.0},
  };
  UserDefaults defaults("");
  for (const auto& c : cases) {
    defaults.set("k", c.stored);
    const std::string row = ::testing::PrintToString(defaults.objectForKey("k"));
    EXPECT_EQ(defaults.stringForKey("k"), c.string) << row;
    EXPECT_EQ(defaults.integerForKey("k"), c.integer) << row;
    EXPECT_EQ(defaults.boolForKey("k"), c.boolean) << row;
    if (std::isnan(c.real)) {
      EXPECT_TRUE(std::isnan(defaults.doubleForKey("k"))) << row;
      EXPECT_TRUE(std::isnan(defaults.floatForKey("k"))) << row;
    } else {
      EXPECT_EQ(defaults.doubleForKey("k"), c.real) << row;
      EXPECT_EQ(defaults.floatForKey("k"), static_cast<float>(c.real)) << row;
    }
  }
}

TEST(UserDefaults, MissingKeysAndMismatchedContainersGiveDefaults) {
  UserDefaults defaults("");
  defaults.setString("text", "[1, 2]");
  for (const char* key : {"missing", "text"}) {
    EXPECT_EQ(defaults.arrayForKey(key), std::nullopt) << key;
    EXPECT_EQ(defaults.dictionaryForKey(key), std::nullopt) << key;
  }
  EXPECT_EQ(defaults.objectForKey("missing"), std::nullopt);
  EXPECT_EQ(defaults.stringForKey("missing"), std::nullopt);
  EXPECT_EQ(defaults.integerForKey("missing"), 0);
  EXPECT_FALSE(defaults.boolForKey("missing"));
  EXPECT_EQ(defaults.doubleForKey("missing"), 0.0);
  EXPECT_FALSE(defaults.hasKey("missing"));
}

TEST(UserDefaults, RemovingAndSettingNullDeleteTheKey) {
  UserDefaults defaults("");
  defaults.setInteger("a", 1);
  defaults.setInteger("b", 2);
  EXPECT_TRUE(defaults.hasKey("a"));
  defaults.removeObjectForKey("a");
  defaults.set("b", Value());
  EXPECT_FALSE(defaults.hasKey("a"));
  EXPECT_FALSE(defaults.hasKey("b"));
  EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
}

TEST_F(UserDefaultsFile, DamagedFileIsSetAsideAndReplacedOnTheNextWrite) {
  const std::string goodXml = base::PropertyList::toXml(Value(Value::Dictionary{{"volume", 0.5}}));
  const std::string goodBinary = base::PropertyList::toBinary(Value(Value::Dictionary{{"volume", 0.5}}));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated XML", goodXml.substr(0, goodXml.size() / 2)},
      {"truncated binary", goodBinary.substr(0, goodBinary.size() - 5)},
      {"random bytes", "\x93\x11garbage\xff"},
      {"array at the top", base::PropertyList::toXml(Value(Value::Array{1, 2}))},
  };
  for (const auto& c : cases) {
    fs::create_directories(fs::path(path).parent_path());
    fs::remove(path + ".damaged");
    testsupport::writeFile(path, c.bytes);
    testsupport::LogCapture log;

    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty()) << c.name;
    EXPECT_TRUE(log.contains(path)) << c.name << ": " << ::testing::PrintToString(log.lines());
    EXPECT_EQ(testsupport::readFile(path + ".damaged"), c.bytes) << c.name;
    EXPECT_FALSE(fs::exists(path)) << c.name;

    defaults.setDouble("volume", 0.25);
    ASSERT_TRUE(defaults.synchronize()) << c.name;
    EXPECT_EQ(UserDefaults(path).doubleForKey("volume"), 0.25) << c.name;
  }
  // An empty file has nothing to keep: it reads as a first run.
  fs::remove(path + ".damaged");
  testsupport::writeFile(path, "");
  EXPECT_TRUE(UserDefaults(path).dictionaryRepresentation().empty());
  EXPECT_FALSE(fs::exists(path + ".damaged"));
}

TEST_F(UserDefaultsFile, ReadsBinaryFiles) {
  fs::create_directories(fs::path(path).parent_path());
  testsupport::writeFile(path, base::PropertyList::toBinary(Value(everyType())));
  UserDefaults defaults(path);
  EXPECT_EQ(defaults.dictionaryRepresentation(), everyType());
}

TEST_F(UserDefaultsFile, WritesOnlyWhenSomethingChanged) {
  UserDefaults defaults(path);
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_FALSE(fs::exists(path)) << "nothing was set, nothing to write";

  defaults.setInteger("n", 1);
  ASSERT_TRUE(defaults.synchronize());
  fs::remove(path);
  defaults.setInteger("n", 1);  // the same value again
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_FALSE(fs::exists(path));

  defaults.setInteger("n", 2);
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(UserDefaults(path).integerForKey("n"), 2);
}

TEST_F(UserDefaultsFile, FailedWriteIsLoggedAndRetriedLater) {
  testsupport::writeFile(dir.file("config"), "a file where the folder should be");
  UserDefaults defaults(path);
  defaults.setString("name", "kept");
  {
    testsupport::LogCapture log;
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(log.contains(path)) << ::testing::PrintToString(log.lines());
  }
  fs::remove(dir.file("config"));
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(UserDefaults(path).stringForKey("name"), "kept");
}

TEST_F(UserDefaultsFile, RealsAreWrittenAndShownIndependentlyOfTheLocale) {
  testsupport::ScopedCommaDecimalLocale comma;
  if (!comma.active()) {
    GTEST_SKIP() << "cannot build a comma-decimal locale (localedef missing?)";
  }
  UserDefaults defaults(path);
  defaults.setDouble("speed", 1.25);
  defaults.setString("text", "2.5");
  EXPECT_EQ(defaults.stringForKey("speed"), "1.25");
  EXPECT_EQ(defaults.doubleForKey("text"), 2.5);
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(UserDefaults(path).doubleForKey("speed"), 1.25);
}

TEST(UserDefaults, ReadersSeeWholeValuesWhileAnotherThreadWrites) {
  testsupport::TempDir dir;
  UserDefaults defaults(dir.file("Settings.plist"));
  defaults.setInteger("counter", 0);
  std::atomic<bool> done{false};
  std::atomic<int> inconsistent{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      std::int64_t last = 0;
      while (!done) {
        std::int64_t now = defaults.integerForKey("counter");
        if (now < last) ++inconsistent;
        last = now;
        // Each history is 1..n: a torn copy would not end in its own size.
        auto history = defaults.arrayForKey("history");
        if (history && static_cast<std::int64_t>(history->size()) != history->back().asInteger()) ++inconsistent;
      }
    });
  }
  for (int i = 1; i <= 2000; ++i) {
    defaults.setInteger("counter", i);
    Value::Array history;
    for (int j = 1; j <= i % 50 + 1; ++j) history.emplace_back(j);
    defaults.set("history", history);
    if (i % 200 == 0) {
      EXPECT_TRUE(defaults.synchronize());
    }
  }
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(inconsistent, 0);
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(UserDefaults(dir.file("Settings.plist")).integerForKey("counter"), 2000);
}
