/*
 * Tests for MediaItem: time labels, the comma-separated record text it writes and reads, how a
 * path picks a record, and item passwords. A record text has 17 fields: eight numbers, the key,
 * three texts, four indices and the subtitle delay. The key is the path with every "/" removed.
 * Each storage test writes texts with getInfoString, hands them to the fixture's MediaFactory
 * through setMediaInfos, and reads them back into a fresh item that has only its path set, through
 * getInfoFromStorage. The password tests keep their values in the TestHome defaults.
 */
#include <gtest/gtest.h>

#include "app/DataHelper.h"
#include "media/MediaFactory.h"
#include "media/MediaItem.h"
#include "tests/app/TestHome.h"
#include "tests/platform/base/ScopedProcessState.h"

namespace {

// Each test gets its own TestHome and an empty MediaFactory. getInfoFromStorage(library) reads
// only the texts most recently given to that MediaFactory through setMediaInfos.
class MediaItemTest : public ::testing::Test {
 protected:
  testsupport::TestHome home;
  MediaFactory library;
};

// Every field gets a value that is easy to tell apart, so the record text shows each one in its
// place. The path "/lib/dir/movie.mkv" gives the key "libdirmovie.mkv".
MediaItem fullItem() {
  MediaItem item;
  item.setMediaPath(std::string("/lib/dir/movie.mkv"));
  item.setWidth(1920);
  item.setHeight(1080);
  item.setCurrentTime(61);
  item.setTotalTime(5400);
  item.setVideoValid(1);
  item.setAudioValid(1);
  item.setCanUseDefault(1);
  item.setIsPrivate(0);
  item.setAudioInfo(std::string("aac 48000 Hz 2 Ch"));
  item.setVideoInfo(std::string("h264 25 fps 900 Kbps"));
  item.setEncoding(std::string("GBK"));
  item.setAudioIndex(1);
  item.setSubtitleIndex(-1);
  item.setVideoIndex(0);
  item.setIshw(1);
  item.setSubtitleDelay(1.5f);
  return item;
}

}  // namespace

TEST(MediaItemLabels, TimeLabels) {
  const struct {
    std::int64_t seconds;
    const char* label;
  } cases[] = {{0, "0:00"},    {65, "1:05"},       {3599, "59:59"},     {3600, "1:0:00"},    {3725, "1:2:05"},
               {-65, "-1:-5"}, {-3600, "-1:0:00"}, {-3725, "-1:-2:-5"}, {360000, "100:0:00"}};
  // Under an hour the label is m:ss, and from an hour up it is h:m:ss with the minutes unpadded
  // (3725 gives "1:2:05"). For negative times each part carries its own sign and the seconds lose
  // their padding (-3725 gives "-1:-2:-5"). 360000 seconds is exactly 100 hours.
  for (const auto& c : cases) EXPECT_EQ(MediaItem::timeLabel(c.seconds), c.label) << c.seconds;

  MediaItem item;
  item.setCurrentTime(100);
  item.setTotalTime(35);
  EXPECT_EQ(item.currentLocation(), "1:40");
  EXPECT_EQ(item.totalLength(), "0:35");
  // The remaining time is total minus current: 35 - 100 = -65, which gives "-1:-5".
  EXPECT_EQ(item.remainLength(), "-1:-5");
}

TEST_F(MediaItemTest, RecordTextHasSeventeenFieldsAndReadsBack) {
  const MediaItem item = fullItem();
  const std::string text = item.getInfoString();
  // The fields come in this order: width, height, current, total, videoValid, audioValid,
  // canUseDefault, isPrivate, key, audio, video, encoding, audioIndex, subtitleIndex, videoIndex,
  // ishw, and the delay written with six decimals.
  EXPECT_EQ(text,
            "1920,1080,61,5400,1,1,1,0,libdirmovie.mkv,aac 48000 Hz 2 Ch,h264 25 fps 900 Kbps,GBK,1,-1,0,1,1.500000");

  library.setMediaInfos({text});
  MediaItem loaded;
  loaded.setMediaPath(item.mediaPath());
  // Both fields are set to values other than 0 beforehand, so the checks show that loading resets
  // them to 0. It does not keep them, and ishw does not take the stored 1.
  loaded.setIshw(-1);
  loaded.setSeekTime(9);
  ASSERT_TRUE(loaded.getInfoFromStorage(library));
  EXPECT_EQ(loaded.width(), 1920);
  EXPECT_EQ(loaded.height(), 1080);
  EXPECT_EQ(loaded.currentTime(), 61);
  EXPECT_EQ(loaded.totalTime(), 5400);
  EXPECT_EQ(loaded.videoValid(), 1);
  EXPECT_EQ(loaded.audioValid(), 1);
  EXPECT_EQ(loaded.canUseDefault(), 1);
  EXPECT_EQ(loaded.audioInfo(), item.audioInfo());
  EXPECT_EQ(loaded.videoInfo(), item.videoInfo());
  EXPECT_EQ(loaded.encoding(), "GBK");
  EXPECT_EQ(loaded.audioIndex(), 1);
  EXPECT_EQ(loaded.subtitleIndex(), -1);
  EXPECT_EQ(loaded.videoIndex(), 0);
  EXPECT_EQ(loaded.ishw(), 0);  // the stored choice is not restored
  EXPECT_EQ(loaded.seekTime(), 0);
  EXPECT_EQ(loaded.subtitleDelay(), 1.5f);
}

TEST_F(MediaItemTest, NumbersAreWrittenInTheCLocale) {
  // The scope switches the process to a locale that writes 1.5 as "1,5". A comma there would add
  // an 18th field, so the text must still end ",1.500000" and read back as 1.5.
  testsupport::ScopedCommaDecimalLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale on this machine";
  const MediaItem item = fullItem();
  const std::string text = item.getInfoString();
  EXPECT_EQ(text.substr(text.size() - 9), ",1.500000");
  library.setMediaInfos({text});
  MediaItem loaded;
  loaded.setMediaPath(item.mediaPath());
  ASSERT_TRUE(loaded.getInfoFromStorage(library));
  EXPECT_EQ(loaded.subtitleDelay(), 1.5f);
}

TEST_F(MediaItemTest, TextsNeverSetAreWrittenAsNullAndReadBackAsThatText) {
  MediaItem network;
  network.setMediaPath(std::string("http://host/a.mp4"));
  const std::string text = network.getInfoString();
  // Texts that were never set are written as "(null)". The slashes of the URL are dropped from the
  // key just as they are from a file path.
  EXPECT_EQ(text, "0,0,0,0,0,0,0,0,http:hosta.mp4,(null),(null),(null),0,0,0,0,0.000000");
  library.setMediaInfos({text});
  MediaItem loaded;
  loaded.setMediaPath(std::string("http://host/a.mp4"));
  ASSERT_TRUE(loaded.getInfoFromStorage(library));
  EXPECT_EQ(loaded.audioInfo(), "(null)");
  EXPECT_EQ(loaded.encoding(), "(null)");
  // A default item also has no path, so its key is "(null)" as well, making four in a row. "0,"
  // eight times takes 16 characters, so the comma before the key sits at index 15.
  EXPECT_EQ(MediaItem().getInfoString().find(",(null),(null),(null),(null),"), 15u);
}

TEST_F(MediaItemTest, APositionNearTheEndStartsOver) {
  const struct {
    int current, total, expected;
  } cases[] = {{95, 100, 0}, {94, 100, 94}, {100, 100, 0}, {0, 0, 0}, {120, 100, 0}};
  for (const auto& c : cases) {
    MediaItem item;
    item.setMediaPath(std::string("/a"));
    item.setCurrentTime(c.current);
    item.setTotalTime(c.total);
    library.setMediaInfos({item.getInfoString()});
    MediaItem loaded;
    loaded.setMediaPath(std::string("/a"));
    ASSERT_TRUE(loaded.getInfoFromStorage(library));
    EXPECT_EQ(loaded.currentTime(), c.expected) << c.current << "/" << c.total;
  }
}

TEST_F(MediaItemTest, WhichRecordAPathLoads) {
  // "r17" and "second" share the key "abx". "shortRecord" has only 13 fields. "commaPath" splits
  // into 18 pieces, and its key is "a,b.mkv".
  const std::string r17 = "1,1,10,100,1,1,0,0,abx,,,Auto,-1,-1,-1,-1,0.000000";
  const std::string second = "2,2,20,100,1,1,0,0,abx,,,Auto,-1,-1,-1,-1,0.000000";
  const std::string shortRecord = "3,3,30,100,1,1,0,0,short.mkv,,,Auto,-1";
  const std::string commaPath = "4,4,40,100,1,1,0,0,a,b.mkv,x,y,Auto,1,2,3,0,0.500000";
  const std::string junk = "junk";
  library.setMediaInfos({junk, r17, second, shortRecord, commaPath});
  const struct {
    const char* path;
    int width;  // 0: no record
  } cases[] = {
      {"/ab/x", 1},       // the first exact match serves
      {"/a/bx", 1},       // a different path with the same key shares it
      {"/short.mkv", 0},  // damaged records are never matched
      {"/a,b.mkv", 4},    // a "," in the path still matches its own record
      {"/a", 0},         {"/missing", 0},
  };
  for (const auto& c : cases) {
    MediaItem item;
    item.setMediaPath(std::string(c.path));
    // Set to sentinel values before loading. A miss resets videoValid, audioValid and
    // subtitleDelay to 0 but leaves width at -9, so width alone shows whether a record was read.
    item.setVideoValid(7);
    item.setAudioValid(7);
    item.setSubtitleDelay(7);
    item.setWidth(-9);
    const bool found = item.getInfoFromStorage(library);
    EXPECT_EQ(found, c.width != 0) << c.path;
    EXPECT_EQ(item.width(), found ? c.width : -9) << c.path;
    if (!found) {
      EXPECT_EQ(item.videoValid(), 0);
      EXPECT_EQ(item.audioValid(), 0);
      EXPECT_EQ(item.subtitleDelay(), 0.0f);
    }
  }
  MediaItem comma;
  comma.setMediaPath(std::string("/a,b.mkv"));
  // The fields after the key are cut from the right, so the "," inside the key leaves audio "x",
  // video "y" and encoding "Auto" in their places.
  ASSERT_TRUE(comma.getInfoFromStorage(library));
  EXPECT_EQ(comma.audioInfo(), "x");
  EXPECT_EQ(comma.videoInfo(), "y");
  EXPECT_EQ(comma.encoding(), "Auto");
  EXPECT_EQ(comma.audioIndex(), 1);
  EXPECT_EQ(comma.subtitleDelay(), 0.5f);
}

TEST_F(MediaItemTest, KeysOfRecordTexts) {
  const struct {
    const char* text;
    std::optional<std::string> key;
  } cases[] = {{"1,2,3,4,5,6,7,8", std::nullopt},
               {"1,2,3,4,5,6,7,8,k", "k"},
               {"1,2,3,4,5,6,7,8,k,a,v,e,1,2,3,4", "k"},
               {"1,2,3,4,5,6,7,8,k,a,v,e,1,2,3,4,5", "k"},
               {"1,2,3,4,5,6,7,8,k,,l,a,v,e,1,2,3,4,5", "k,,l"}};
  // With fewer than 9 fields there is no key. From 9 up to 17 fields the key is the ninth field
  // alone. Past 17 the key is everything between the first 8 fields and the last 8: 19 pieces give
  // "k,,l".
  for (const auto& c : cases) EXPECT_EQ(MediaItem::keyOfInfoString(c.text), c.key) << c.text;
  EXPECT_EQ(MediaItem::keyForPath(std::string("/x/y/z.mkv")), "xyz.mkv");
  // keyForPath drops every "/" ("/x/y/z.mkv" gives "xyz.mkv"), and a missing path gives the text
  // "(null)".
  EXPECT_EQ(MediaItem::keyForPath(std::nullopt), "(null)");
}

// Each field is cut at the right comma: the 8 before the key from the left,
// the 8 after it from the right, whatever the key holds.
TEST_F(MediaItemTest, RecordTextsAreCutIntoTheirFields) {
  const struct {
    const char* text;
    std::optional<std::string> key;  // nullopt: damaged, nothing read
    const char* audio;
    int subtitleIndex;
  } cases[] = {
      {"1,2,3,4,5,6,7,8,k,a,v,e,11,12,13,14,1.5", "k", "a", 12},
      {"1,2,3,4,5,6,7,8,,a,v,e,11,12,13,14,1.5", "", "a", 12},
      {"1,2,3,4,5,6,7,8,k,,l,,a,v,e,11,12,13,14,1.5", "k,,l,", "a", 12},
      {",,,,,,,,k,a,v,e,,,,,", "k", "a", 0},
      {"1,2,3,4,5,6,7,8,,,,,,,,,", "", "", 0},
      {"1,2,3,4,5,6,7,8,a,v,e,11,12,13,14,1.5", std::nullopt, "", 0},  // 16 fields
      {"1,2,3,4,5,6,7,8", std::nullopt, "", 0},
      {"", std::nullopt, "", 0},
  };
  for (const auto& c : cases) {
    // Unlike keyOfInfoString, both of these reject texts with fewer than 17 fields. Numeric fields
    // that are empty read as 0. In the third case the empty piece right before "a" belongs to the
    // key, which makes it "k,,l,".
    const std::optional<MediaItem::Record> record = MediaItem::parseInfoString(c.text);
    const std::optional<std::string_view> key = MediaItem::keyOfFullInfoString(c.text);
    ASSERT_EQ(record.has_value(), c.key.has_value()) << c.text;
    ASSERT_EQ(key.has_value(), c.key.has_value()) << c.text;
    if (!c.key) continue;
    EXPECT_EQ(record->key, *c.key) << c.text;
    EXPECT_EQ(*key, *c.key) << c.text;
    EXPECT_EQ(record->audioInfo, c.audio) << c.text;
    EXPECT_EQ(record->subtitleIndex, c.subtitleIndex) << c.text;
  }
  // 18 pieces: the last eight are "a" through "1.5", which leaves "k," as the key.
  const MediaItem::Record full = *MediaItem::parseInfoString("1,2,3,4,5,6,7,8,k,,a,v,e,11,12,13,14,1.5");
  EXPECT_EQ(std::vector<int>({full.width, full.height, full.currentTime, full.totalTime, full.videoValid,
                              full.audioValid, full.canUseDefault, full.isPrivate, full.audioIndex, full.subtitleIndex,
                              full.videoIndex, full.ishw}),
            std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14}));
  EXPECT_EQ(full.key, "k,");
  EXPECT_EQ(full.videoInfo, "v");
  EXPECT_EQ(full.encoding, "e");
  EXPECT_EQ(full.subtitleDelay, 1.5f);
}

TEST_F(MediaItemTest, NoMediaLibraryMeansNoRecord) {
  MediaItem item;
  item.setMediaPath(std::string("/a"));
  item.setVideoValid(1);
  // With no argument, getInfoFromStorage asks DataHelper's provider for the library. An empty
  // provider means a miss, and videoValid is reset.
  DataHelper::setMediaFactoryProvider({});
  EXPECT_FALSE(item.getInfoFromStorage());
  EXPECT_EQ(item.videoValid(), 0);

  MediaItem stored;
  stored.setMediaPath(std::string("/a"));
  stored.setTotalTime(100);
  stored.setCurrentTime(50);
  library.setMediaInfos({stored.getInfoString()});
  DataHelper::setMediaFactoryProvider([this] { return &library; });
  EXPECT_TRUE(item.getInfoFromStorage());
  EXPECT_EQ(item.currentTime(), 50);
  // Clears the provider so that no later test reaches this fixture's library once the fixture is
  // gone.
  DataHelper::setMediaFactoryProvider({});
}

// ---- item passwords --------------------------------------------------------

TEST_F(MediaItemTest, PasswordsLockByPathAndAreStoredHashed) {
  MediaItem item;
  // The lock is stored in the defaults under the folder's path relative to the home, here
  // "Documents/Films", as a hash rather than the password text.
  item.setMediaPath(home.doc("Films"));
  EXPECT_FALSE(item.hasSetPrivate());
  EXPECT_FALSE(item.verifyPassword(""));

  item.setPassword("s3cret");
  EXPECT_TRUE(item.hasSetPrivate());
  // Kept under the folder's place inside the library root.
  const std::string stored = home.reopenDefaults()->stringForKey("Documents/Films").value_or("");
  EXPECT_TRUE(PasswordHash::isHash(stored)) << stored;
  EXPECT_TRUE(item.verifyPassword("s3cret"));
  EXPECT_FALSE(item.verifyPassword("s3creT"));

  // The lock belongs to the path: the same folder under a new name is open.
  MediaItem moved;
  moved.setMediaPath(home.doc("Films2"));
  // A different path has no entry in the defaults, so it is not locked.
  EXPECT_FALSE(moved.hasSetPrivate());

  item.removePassword();
  EXPECT_FALSE(item.hasSetPrivate());
  EXPECT_FALSE(item.verifyPassword("s3cret"));

  item.setPassword("");  // an empty password still locks
  EXPECT_TRUE(item.hasSetPrivate());
  EXPECT_TRUE(item.verifyPassword(""));
  EXPECT_FALSE(item.verifyPassword("x"));
}

TEST_F(MediaItemTest, ALegacyPlainItemPasswordIsRewrittenHashed) {
  MediaItem item;
  item.setMediaPath(home.doc("Old"));
  // A legacy entry holds the password in plain text under the full path. Once it has been checked,
  // the same key holds a hash and the password still verifies.
  home.defaults().setString(home.doc("Old"), "pw");
  EXPECT_TRUE(item.hasSetPrivate());
  EXPECT_TRUE(item.verifyPassword("pw"));
  EXPECT_TRUE(PasswordHash::isHash(home.reopenDefaults()->stringForKey(home.doc("Old")).value_or("")));
  EXPECT_TRUE(item.verifyPassword("pw"));
  EXPECT_FALSE(item.verifyPassword("pW"));
}
