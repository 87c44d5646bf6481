/*
 * Tests DataHelper's stored settings against a fresh test home: boolean and numeric defaults,
 * colours, one-shot flags, stored lists, paths, hashed secrets and the records file. Each test
 * works through DataHelper and checks the stored form either in the live defaults store or in a
 * freshly reopened copy of the settings file. The reopened copy shows that a value reached the
 * file and is not held only in memory. Tables keep each setting's key, accessors and fallback
 * together, so every setting goes through the same steps.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/DataHelper.h"
#include "platform/base/PropertyList.h"
#include "tests/app/TestHome.h"
#include "tests/support/LogCapture.h"

namespace {

// An opaque colour from components in 0..1, for comparison with the colours DataHelper returns.
ui::Color rgb(float r, float g, float b) { return ui::Color::colorWithRed_green_blue_alpha(r, g, b, 1); }

class DataHelperTest : public ::testing::Test {
 protected:
  testsupport::TestHome home;
  // The live store of the test home; home.reopenDefaults() instead reads the settings file anew.
  base::UserDefaults& store = home.defaults();
};

// One boolean setting: its stored key, its getter and setter, and the value read when the key is
// absent.
struct BoolSetting {
  const char* key;
  bool (*get)();
  void (*set)(bool);
  bool fallback;
};

// Five of the fifteen settings fall back to true and the rest to false.
const BoolSetting kBoolSettings[] = {
    {"useipod", DataHelper::useIpod, DataHelper::setUseIpod, true},
    {"pw", DataHelper::usePassword, DataHelper::setUsePassword, false},
    {"apppw", DataHelper::useAppPassword, DataHelper::setUseAppPassword, false},
    {"st", DataHelper::useSubtitle, DataHelper::setUseSubtitle, true},
    {"retina", DataHelper::useRetina, DataHelper::setUseRetina, true},
    {"db", DataHelper::useDeblock, DataHelper::setUseDeblock, false},
    {"gesture", DataHelper::useGesture, DataHelper::setUseGesture, true},
    {"remember", DataHelper::useRemember, DataHelper::setUseRemember, true},
    {"consecutive", DataHelper::useConsecutive, DataHelper::setUseConsecutive, false},
    {"lockscreen", DataHelper::useScreenLock, DataHelper::setUseScreenLock, false},
    {"bgplay", DataHelper::useBgPlay, DataHelper::setUseBgPlay, false},
    {"share", DataHelper::useShare, DataHelper::setUseShare, false},
    {"usesleep", DataHelper::useSleep, DataHelper::setUseSleep, false},
    {"usebackup", DataHelper::useBackup, DataHelper::setUseBackup, false},
    {"usebgtask", DataHelper::useBgTask, DataHelper::setUseBgTask, false},
};

// One integer setting with the same shape as BoolSetting, plus the form its value is stored in.
struct IntSetting {
  const char* key;
  int (*get)();
  void (*set)(int);
  int fallback;
  bool asText;  // kept as decimal text rather than an integer
};

// The fontsize fallback of 30 is the pad value, the test device's starting kind; on a phone it is
// 18.
const IntSetting kIntSettings[] = {
    {"step", DataHelper::getStepValue, DataHelper::setStepValue, 30, true},
    {"sleep", DataHelper::getSleepValue, DataHelper::setSleepValue, 600, true},
    {"sort", DataHelper::getSortType, DataHelper::setSortType, 0, true},
    {"bgindex", DataHelper::getBgIndex, DataHelper::setBgIndex, 0, true},
    {"fontsize", DataHelper::getFontSize, DataHelper::setFontSize, 30, false},  // on a pad
    {"fontoffset", DataHelper::getFontOffset, DataHelper::setFontOffset, 20, false},
    {"shadowradius", DataHelper::getShadowRadius, DataHelper::setShadowRadius, 2, false},
    {"bordersize", DataHelper::getBorderSize, DataHelper::setBorderSize, 2, false},
};

}  // namespace

TEST_F(DataHelperTest, BooleanDefaultsAreWrittenOnFirstReadAndSettersReachTheFile) {
  for (const auto& s : kBoolSettings) {
    SCOPED_TRACE(s.key);
    // The key must be absent, so the read below is the one that writes the default.
    EXPECT_FALSE(store.hasKey(s.key));
    EXPECT_EQ(s.get(), s.fallback);
    // Reopening the file shows that a plain read already wrote the default to disk.
    EXPECT_EQ(home.reopenDefaults()->objectForKey(s.key), base::Value(s.fallback));
    // Writing the opposite of the fallback proves the stored value wins over the default.
    s.set(!s.fallback);
    EXPECT_EQ(s.get(), !s.fallback);
    EXPECT_EQ(home.reopenDefaults()->objectForKey(s.key), base::Value(!s.fallback));
  }
}

TEST_F(DataHelperTest, NumberDefaultsKeepTheirStorageForm) {
  for (const auto& s : kIntSettings) {
    SCOPED_TRACE(s.key);
    EXPECT_EQ(s.get(), s.fallback);
    // Text-form settings must store "30" rather than 30; the round trip of -7 below checks that
    // the sign survives in both forms.
    const base::Value expected =
        s.asText ? base::Value(std::to_string(s.fallback)) : base::Value(static_cast<std::int64_t>(s.fallback));
    EXPECT_EQ(home.reopenDefaults()->objectForKey(s.key), expected);
    // A negative value is accepted by every setter and read back unchanged.
    s.set(-7);
    EXPECT_EQ(s.get(), -7);
    const base::Value written = s.asText ? base::Value("-7") : base::Value(std::int64_t{-7});
    EXPECT_EQ(home.reopenDefaults()->objectForKey(s.key), written);
  }
}

TEST_F(DataHelperTest, SortTypeIsStoredAsText) {
  DataHelper::setSortType(2);
  EXPECT_EQ(store.objectForKey("sort"), base::Value("2"));
  EXPECT_EQ(DataHelper::getSortType(), 2);
  // Text that does not parse as a number reads as 0, the sort fallback.
  store.setString("sort", "none");
  EXPECT_EQ(DataHelper::getSortType(), 0);
}

TEST_F(DataHelperTest, FontSizeDefaultDependsOnTheDevice) {
  base::Device::current().setKind(base::Device::Kind::Phone);
  // On a phone the first read stores the integer 18, and after switching to a pad that stored
  // value is still returned.
  EXPECT_EQ(DataHelper::getFontSize(), 18);
  EXPECT_EQ(store.objectForKey("fontsize"), base::Value(std::int64_t{18}));
  base::Device::current().setKind(base::Device::Kind::Pad);
  EXPECT_EQ(DataHelper::getFontSize(), 18);  // the stored value wins from now on
}

TEST_F(DataHelperTest, ColoursAreKeptAsSixHexDigits) {
  EXPECT_EQ(DataHelper::getFontColor(), rgb(1, 1, 1));
  EXPECT_EQ(DataHelper::getShadowColor(), rgb(0, 0, 0));
  const ui::Color grey = DataHelper::getBorderColor();
  // Defaults are written as six upper-case hex digits: white, black and the grey 0x55.
  EXPECT_EQ(store.stringForKey("fontcolor"), "FFFFFF");
  EXPECT_EQ(store.stringForKey("shadowcolor"), "000000");
  EXPECT_EQ(store.stringForKey("bordercolor"), "555555");
  // The stored grey, not the exact third.
  EXPECT_EQ(grey, rgb(85.0f / 255.0f, 85.0f / 255.0f, 85.0f / 255.0f));

  DataHelper::setFontColor(rgb(1.0f, 0.5f, 0.0f));
  // Each component is scaled by 255 and truncated: 0.5 gives 127.5, which is stored as 7F, and 1.0
  // gives FF.
  EXPECT_EQ(home.reopenDefaults()->stringForKey("fontcolor"), "FF7F00");
  store.setString("shadowcolor", "7f00ff");
  // Lower-case hex is accepted when reading, so 7f reads as 127/255.
  EXPECT_EQ(DataHelper::getShadowColor(), rgb(127.0f / 255.0f, 0, 1));
}

TEST_F(DataHelperTest, AColourThatIsNotSixHexDigitsFallsBackToTheDefault) {
  testsupport::LogCapture logs;
  const ui::Color grey = rgb(85.0f / 255.0f, 85.0f / 255.0f, 85.0f / 255.0f);
  // Empty text, three digits, non-hex letters, eight digits, a leading space and a colour name all
  // break the six-hex-digit rule and give the grey default.
  for (const char* bad : {"", "FFF", "GGGGGG", "FF00FF00", " FF00F", "red"}) {
    store.setString("bordercolor", bad);
    EXPECT_EQ(DataHelper::getBorderColor(), grey) << '"' << bad << '"';
  }
  store.setInteger("bordercolor", 12345678);  // reads as the text "12345678"
  EXPECT_EQ(DataHelper::getBorderColor(), grey);
  // Each rejection is logged with the key's name.
  EXPECT_TRUE(logs.contains("bordercolor"));
}

TEST_F(DataHelperTest, FirstQueryFlagsAnswerNoOnce) {
  // Each flag answers no on its first query and yes on every later one, so the query itself
  // records that it was asked.
  EXPECT_FALSE(DataHelper::hasGetTVResources());
  EXPECT_TRUE(DataHelper::hasGetTVResources());
  EXPECT_FALSE(DataHelper::hasGetRadioResources());
  EXPECT_TRUE(DataHelper::hasGetRadioResources());
}

TEST_F(DataHelperTest, StoredLists) {
  base::Value::Array history{"a", "b"};
  base::Value::Array out{"untouched"};
  // With nothing stored, a fetch leaves the output as it was instead of clearing it.
  DataHelper::fetchHistoryInfo(out);
  EXPECT_EQ(out, base::Value::Array{"untouched"});
  DataHelper::saveHistoryInfo(history);
  DataHelper::fetchHistoryInfo(out);
  EXPECT_EQ(out, history);
  // The history list is kept under the key history140.
  EXPECT_TRUE(home.reopenDefaults()->arrayForKey("history140"));

  const struct {
    int selector;
    const char* key;
  } cases[] = {{2, "radiocountry140"}, {3, "musiccountry140"}, {1, "tvcountry140"}, {9, "tvcountry140"}};
  for (const auto& c : cases) {
    const base::Value::Array list{base::Value(std::int64_t{c.selector})};
    DataHelper::saveCountryList_byKey(list, c.selector);
    EXPECT_EQ(store.arrayForKey(c.key), list) << c.selector;
    base::Value::Array fetched;
    DataHelper::fetchCountryList_byKey(fetched, c.selector);
    EXPECT_EQ(fetched, list);
  }
}

TEST_F(DataHelperTest, Paths) {
  // Home is the documents folder; the cache and cache-tmp folders are both the caches folder,
  // which also holds the two HD files.
  EXPECT_EQ(DataHelper::getHomeDirectory(), home.paths().documents);
  EXPECT_EQ(DataHelper::getCacheDirectory(), home.paths().caches);
  EXPECT_EQ(DataHelper::getCacheTmpDirectory(), home.paths().caches);
  EXPECT_EQ(DataHelper::getCacheHomeDirectory(), home.paths().caches + "/Documents");
  EXPECT_EQ(DataHelper::getHDFile0(), home.paths().caches + "/0.mp4");
  EXPECT_EQ(DataHelper::getHDFile1(), home.paths().caches + "/1.mp4");
  EXPECT_EQ(DataHelper::recordFilePath(), home.paths().documents + "/record");
  // Settings never live inside the library.
  EXPECT_NE(home.paths().defaultsFile().rfind(home.paths().documents + "/", 0), 0u);

  // A 1500-byte file reads as 1500 and a missing file as 0.
  testsupport::writeFile(home.doc("f"), std::string(1500, 'x'));
  EXPECT_EQ(DataHelper::getFileSizeByName(home.doc("f")), 1500.0f);
  EXPECT_EQ(DataHelper::getFileSizeByName(home.doc("missing")), 0.0f);
}

// ---- secrets ---------------------------------------------------------------

TEST_F(DataHelperTest, SecretsAreStoredHashed) {
  // The app code and the password follow the same hashing rules, so one loop checks both.
  const struct {
    void (*set)(const std::string&);
    bool (*verify)(const std::string&);
    const char* key;
  } cases[] = {{DataHelper::setAppCode, DataHelper::verifyAppCode, "appcode"},
               {DataHelper::setNewPassword, DataHelper::verifyPassword, "password"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Fresh: the empty default is written and no code matches.
    EXPECT_FALSE(c.verify("1234"));
    // The failed verify also wrote the empty default under the key.
    EXPECT_EQ(store.stringForKey(c.key), "");
    c.set("1234");
    const std::string stored = home.reopenDefaults()->stringForKey(c.key).value_or("");
    // The stored text must not contain the code and must be a string PasswordHash recognises as a
    // hash.
    EXPECT_EQ(stored.find("1234"), std::string::npos);
    EXPECT_TRUE(PasswordHash::isHash(stored)) << stored;
    EXPECT_TRUE(c.verify("1234"));
    EXPECT_FALSE(c.verify("1235"));
    EXPECT_FALSE(c.verify(""));
    // Turning the code off stores the empty text.
    c.set("");
    EXPECT_EQ(store.stringForKey(c.key), "");
    EXPECT_FALSE(c.verify("1234"));
  }
}

// A code stored as plain text is rewritten as a hash of that code on the first verify, whether the
// typed code matched or not; after that only the old code matches.
TEST_F(DataHelperTest, ALegacyPlainSecretIsAcceptedOnceAndRewrittenHashed) {
  const struct {
    const char* typed;
    bool matches;
  } cases[] = {{"4321", true}, {"0000", false}};
  for (const auto& c : cases) {
    store.setString("appcode", "4321");
    EXPECT_EQ(DataHelper::verifyAppCode(c.typed), c.matches) << c.typed;
    const std::string stored = home.reopenDefaults()->stringForKey("appcode").value_or("");
    EXPECT_TRUE(PasswordHash::isHash(stored)) << stored;
    EXPECT_TRUE(DataHelper::verifyAppCode("4321"));
    EXPECT_FALSE(DataHelper::verifyAppCode("0000"));
  }
}

TEST_F(DataHelperTest, SecretsAtTheProductionCost) {
  // Sets the interactive cost so that the stored string shows the argon2id variant and its two
  // passes.
  PasswordHash::setCost(PasswordHash::interactiveCost());
  DataHelper::setAppCode("2468");
  const std::string stored = store.stringForKey("appcode").value_or("");
  EXPECT_NE(stored.find("$argon2id$"), std::string::npos);
  EXPECT_NE(stored.find("t=2"), std::string::npos) << stored;  // the interactive number of passes
  EXPECT_TRUE(DataHelper::verifyAppCode("2468"));
}

// ---- records file ----------------------------------------------------------

TEST_F(DataHelperTest, RecordsFileRoundTrip) {
  std::vector<std::string> records{"keep"};
  DataHelper::fetchMediaInfo(records);  // no file: untouched
  EXPECT_EQ(records, std::vector<std::string>{"keep"});

  // Records with commas, UTF-8 text with XML-special characters, and an empty string must all come
  // back unchanged.
  const std::vector<std::string> written{"1,2,3", "caf\xC3\xA9,<&>", ""};
  ASSERT_TRUE(DataHelper::saveMediaInfo(written));
  DataHelper::fetchMediaInfo(records);
  EXPECT_EQ(records, written);
}

// The records file sits beside the user's files: what is not a list of
// records reads as none and is moved aside, never overwritten, under the
// next free name.
TEST_F(DataHelperTest, ADamagedRecordsFileReadsEmptyAndIsMovedAside) {
  // An earlier .damaged file already exists, so the first damaged file goes to .damaged.2 and the
  // next to .damaged.3, and the earlier one must stay untouched.
  const std::string path = DataHelper::recordFilePath();
  testsupport::writeFile(path + ".damaged", "an earlier one");
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;
    const char* asideAs;  // nullptr: read and left in place
  } cases[] = {
      {"garbage", "<?xml version=\"1.0\"?><plist><array><string>x", {}, ".damaged.2"},
      {"not an array", base::PropertyList::toXml(base::Value(base::Value::Dictionary{{"a", "b"}})), {}, ".damaged.3"},
      {"mixed entries",
       base::PropertyList::toXml(base::Value(base::Value::Array{"a", std::int64_t{5}, "b"})),
       {"a", "b"},
       nullptr},
  };
  // Truncated XML and a dictionary at the root both read as no records and are moved aside; an
  // array with one non-string entry keeps only its strings and stays in place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture logs;
    testsupport::writeFile(path, c.bytes);
    // Filled beforehand, so the test sees the fetch replace the output even when it reads nothing.
    std::vector<std::string> records{"old"};
    DataHelper::fetchMediaInfo(records);
    EXPECT_EQ(records, c.expected);
    if (c.asideAs) {
      EXPECT_TRUE(logs.contains("record"));
      EXPECT_FALSE(std::filesystem::exists(path));
      // The moved file keeps its bytes exactly.
      EXPECT_EQ(testsupport::readFile(path + c.asideAs), c.bytes);
    } else {
      EXPECT_EQ(testsupport::readFile(path), c.bytes);
    }
  }
  // The earlier aside file was never overwritten.
  EXPECT_EQ(testsupport::readFile(path + ".damaged"), "an earlier one");
}
