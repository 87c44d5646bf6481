/*
 * Tests MediaFactory, the media library, in two ways: through its static rules (file kinds and
 * icons, hidden names, size labels, sort orders, address scrambling) and through real scans of a
 * temporary documents home. A fixture test builds files and folders under TestHome and calls
 * initMedias_withDirectory or another entry point. It then reads back mediaItems, folderItems,
 * mediaInfos and the current and parent directory paths from the browser state header. Records and
 * favourites are also checked through python3's plistlib, which reads what the library writes and
 * writes what it must read. Tests of backup marks skip when the file system keeps no user
 * attributes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/DataHelper.h"
#include "app/FileBrowserState.h"
#include "media/MediaFactory.h"
#include "platform/base/FileManager.h"
#include "platform/base/PropertyList.h"
#include "tests/app/TestHome.h"
#include "tests/support/Fifo.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Subprocess.h"

namespace fs = std::filesystem;

namespace {

// home is declared before library, so it is built first and destroyed last. Every test gets its
// own empty documents folder.
class MediaFactoryTest : public ::testing::Test {
 protected:
  // Missing parent folders are created first, then bytes copies of 'x' are written, which gives
  // size tests an exact file size. Names are relative to the documents folder.
  void touch(const std::string& name, size_t bytes = 0) {
    fs::create_directories(fs::path(home.doc(name)).parent_path());
    testsupport::writeFile(home.doc(name), std::string(bytes, 'x'));
  }
  void mkdir(const std::string& name) { fs::create_directories(home.doc(name)); }
  // Names come in the library's current order. An item without a name shows as '?', so a gap stays
  // visible in the compared list.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& item : library.mediaItems()) out.push_back(item->itemName().value_or("?"));
    return out;
  }
  // Returns the first listed item of that name, or null. Callers that dereference the result
  // expect the name to be listed.
  std::shared_ptr<MediaItem> itemNamed(const std::string& name) {
    for (const auto& item : library.mediaItems())
      if (item->itemName() == name) return item;
    return nullptr;
  }
  // Runs python3 with a script and arguments; answers its output.
  std::string python(const std::string& script, std::vector<std::string> args = {}) {
    std::vector<std::string> argv{"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out, err;
    // A non-zero exit fails the calling test and prints the script's stderr, but whatever output
    // there was is still returned.
    EXPECT_EQ(testsupport::Subprocess::run(argv, &out, &err), 0) << err;
    return out;
  }

  testsupport::TestHome home;
  MediaFactory library;
};

// Counts MediaDataUpdated calls, so a test can check that a scan tells the delegate exactly once.
struct CountingDelegate : MediaFactoryDelegate {
  void MediaDataUpdated() override { ++calls; }
  int calls = 0;
};

}  // namespace

// ---- rules -----------------------------------------------------------------

TEST(MediaFactoryRules, KindsAndIcons) {
  // Extensions match regardless of case, and only as the last suffix: 'mp4' with no dot and
  // 'a.mp4.txt' fall to type 10 with the generic icon. '.mp4' still counts as an mp4, 'Rm' shares
  // the rmvb kind, and srt, ass and ssa are all type 9.
  const struct {
    const char* name;
    int type;
    const char* icon;
  } cases[] = {
      {"a.mov", 8, "Iconmov.png"},       {"a.MP4", 5, "Iconmp4.png"},   {"a.rmvb", 4, "Iconrmvb.png"},
      {"a.Rm", 4, "Iconrmvb.png"},       {"a.avi", 3, "Iconavi.png"},   {"a.WMV", 6, "Iconwmv.png"},
      {"a.mp3", 7, "Iconmp3.png"},       {"a.srt", 9, "Iconfile.png"},  {"a.ASS", 9, "Iconfile.png"},
      {"a.ssa", 9, "Iconfile.png"},      {"a.mkv", 10, "Iconfile.png"}, {"mp4", 10, "Iconfile.png"},
      {"a.mp4.txt", 10, "Iconfile.png"}, {"a.rmv", 10, "Iconfile.png"}, {".mp4", 5, "Iconmp4.png"},
  };
  for (const auto& c : cases) {
    const MediaFactory::FileKind kind = MediaFactory::fileKindForName(c.name);
    EXPECT_EQ(kind.fileType, c.type) << c.name;
    EXPECT_STREQ(kind.icon, c.icon) << c.name;
  }
}

TEST(MediaFactoryRules, HiddenNames) {
  // The library's own names are hidden only as exact, case-sensitive names: 'record' is hidden,
  // but 'Record' and 'record.mp4' are not. 'plist' needs its dot, and a name with a leading dot
  // such as '.hidden.mkv' is hidden.
  const struct {
    const char* name;
    bool hidden;
  } cases[] = {{"x.sqlite", true},  {"x.RSUB", true},      {"notes.plist", true}, {"tvdata", true},
               {"radiodata", true}, {"savedstream", true}, {"record", true},      {".hidden.mkv", true},
               {"Record", false},   {"record.mp4", false}, {"plist", false},      {"a.mkv", false}};
  for (const auto& c : cases) EXPECT_EQ(MediaFactory::isHiddenName(c.name), c.hidden) << c.name;
}

// sizeLabel takes a float. It prints whole bytes below 1024, whole K and M with ties to even (2560
// / 1024 = 2.5 gives '2 K'), and G with two decimals. fileSizeValue caps at INT_MAX and passes
// through a float: 2^31 - 1 becomes 2^31 and is capped, while 16777217 becomes 16777216.
TEST(MediaFactoryRules, SizeLabelsAndSizes) {
  const struct {
    std::uint64_t bytes;
    const char* label;
    int size;
  } cases[] = {
      {0, "0 B", 0},
      {1023, "1023 B", 1023},
      {1500, "1 K", 1500},
      {2560, "2 K", 2560},  // 2.5 rounds to even
      {5ull << 20, "5 M", 5 << 20},
      {3ull << 30, "3.00 G", INT_MAX},
      {(1ull << 31) - 1, "2.00 G", INT_MAX},  // rounds up to 2^31 as a float
      {16777217, "16 M", 16777216},           // what a float holds
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MediaFactory::sizeLabel(static_cast<float>(c.bytes)), c.label) << c.bytes;
    EXPECT_EQ(MediaFactory::fileSizeValue(c.bytes), c.size) << c.bytes;
  }
}

// Sizes and ages tie on purpose, so each sort type must yield one exact order. Type 0 sorts by
// name, 1 by size ascending, 2 by extension, and 3 by modification time, oldest first. Type 7
// keeps the given order. Ties keep the given order, so under type 1 A.mkv stays before a.AVI, both
// being 10.
TEST(MediaFactoryRules, SortOrdersAreStable) {
  using Clock = std::chrono::system_clock;
  struct Row {
    const char* name;
    int size;
    int age;  // seconds before now
  };
  const Row rows[] = {
      {"b.mp4", 30, 5}, {"A.mkv", 10, 1}, {"c", 20, 9}, {"a.AVI", 10, 5}, {"\xC3\x89t\xC3\xA9.mp4", 5, 2}};
  const struct {
    int type;
    std::vector<std::string> order;
  } cases[] = {
      {0, {"a.AVI", "A.mkv", "b.mp4", "c", "\xC3\x89t\xC3\xA9.mp4"}},
      {1, {"\xC3\x89t\xC3\xA9.mp4", "A.mkv", "a.AVI", "c", "b.mp4"}},
      {2, {"c", "a.AVI", "A.mkv", "b.mp4", "\xC3\x89t\xC3\xA9.mp4"}},
      {3, {"c", "b.mp4", "a.AVI", "\xC3\x89t\xC3\xA9.mp4", "A.mkv"}},
      {7, {"b.mp4", "A.mkv", "c", "a.AVI", "\xC3\x89t\xC3\xA9.mp4"}},
  };
  // One now is used for every row, so ages stay exact offsets.
  const auto now = Clock::now();
  for (const auto& c : cases) {
    MediaFactory::ItemList items;
    for (const Row& r : rows) {
      auto item = std::make_shared<MediaItem>();
      item->setItemName(std::string(r.name));
      item->setFileSize(r.size);
      item->setModifiedDate(now - std::chrono::seconds(r.age));
      items.push_back(item);
    }
    MediaFactory::sortItems(items, c.type);
    std::vector<std::string> order;
    for (const auto& item : items) order.push_back(*item->itemName());
    EXPECT_EQ(order, c.order) << "sort type " << c.type;
  }
}

// Case is folded the same way for plain ASCII names and for others, so the
// signs between the upper and lower case letters sort as their folded
// forms do; a list already in order stays as it is.
TEST(MediaFactoryRules, NamesSortByTheirFoldedForm) {
  // Case one: '[' and '_' sort before 'a' as lower-case forms, and 'b' stays before 'B' as an
  // equal folded name. Case three compares characters, not numbers, so 'clip 10' comes before
  // 'Clip 2'. Under type 2, a name without an extension comes first and '_b' comes before 'avi'.
  const struct {
    int type;
    std::vector<std::string> given, order;
  } cases[] = {
      {0, {"b", "_x", "B", "[y", "a", "Z"}, {"[y", "_x", "a", "b", "B", "Z"}},
      {0, {"\xC3\xA9z", "Ey", "\xC3\x89Z", "ez", "e\xCC\x81"}, {"Ey", "ez", "e\xCC\x81", "\xC3\xA9z", "\xC3\x89Z"}},
      {0, {"clip 10", "Clip 2", "clip 1"}, {"clip 1", "clip 10", "Clip 2"}},
      {0, {"a", "B", "c"}, {"a", "B", "c"}},
      {2, {"x.MKV", "y.avi", "z._b", "w.Mp4", "v"}, {"v", "z._b", "y.avi", "x.MKV", "w.Mp4"}},
  };
  for (const auto& c : cases) {
    MediaFactory::ItemList items;
    for (const std::string& name : c.given) {
      auto item = std::make_shared<MediaItem>();
      item->setItemName(name);
      items.push_back(item);
    }
    MediaFactory::sortItems(items, c.type);
    std::vector<std::string> order;
    for (const auto& item : items) order.push_back(*item->itemName());
    EXPECT_EQ(order, c.order) << "sort type " << c.type << ", first " << c.given.front();
  }
}

// Scrambling the scrambled text returns the input, and the scrambled form must not contain the
// host name. The address carries non-ASCII bytes in its query.
TEST(MediaFactoryRules, ScramblingIsItsOwnInverseAndHidesTheAddress) {
  const std::string address = "http://example.test/live?a=1&b=\xE4\xB8\xAD";
  const std::string scrambled = MediaFactory::scrambleAddress(address);
  EXPECT_NE(scrambled, address);
  EXPECT_EQ(scrambled.find("example"), std::string::npos);
  EXPECT_EQ(MediaFactory::scrambleAddress(scrambled), address);
}

// ---- scanning --------------------------------------------------------------

TEST_F(MediaFactoryTest, ScanListsFoldersAndVisibleFiles) {
  touch("a.MP4", 1500);
  touch(".hidden.mkv");
  touch("notes.plist");
  touch("record");
  touch("x.srt");
  touch(".y.ssa");
  mkdir(".cache");
  mkdir("Films/Inner");
  touch("Films/one.mkv");
  touch("Films/.two");
  CountingDelegate delegate;
  library.setMfDel(&delegate);

  library.initMedias_withDirectory(0, std::nullopt);
  // Dot files and the library's own names are left out, but the dot folder '.cache' is listed.
  // Folders and files are mixed in one name order.
  EXPECT_EQ(names(), (std::vector<std::string>{".cache", "a.MP4", "Films", "x.srt"}));
  // One scan tells the delegate once.
  EXPECT_EQ(delegate.calls, 1);

  const auto cache = itemNamed(".cache");
  // spItem is 2 for a folder and 0 for a file.
  EXPECT_EQ(cache->spItem(), 2);
  EXPECT_EQ(cache->itemImageName(), "Iconfolder.png");
  EXPECT_EQ(cache->mediaPath(), home.doc(".cache"));
  const auto films = itemNamed("Films");
  // Films holds one.mkv and the dot file .two, and both are counted. Inner is its one folder, and
  // a folder's fileSize is 0.
  EXPECT_EQ(films->numberOfFiles(), 2);
  EXPECT_EQ(films->numberOfFolders(), 1);
  EXPECT_EQ(films->fileSize(), 0);

  const auto mp4 = itemNamed("a.MP4");
  EXPECT_EQ(mp4->spItem(), 0);
  EXPECT_EQ(mp4->fileType(), 5);
  EXPECT_EQ(mp4->itemImageName(), "Iconmp4.png");
  EXPECT_EQ(mp4->mediaSize(), "1 K");
  EXPECT_EQ(mp4->fileSize(), 1500);
  // A scanned file without a record gets default playback settings: encoding 'Auto', and -1 for
  // every stream index and for ishw.
  EXPECT_EQ(mp4->encoding(), "Auto");
  EXPECT_EQ(mp4->audioIndex(), -1);
  EXPECT_EQ(mp4->subtitleIndex(), -1);
  EXPECT_EQ(mp4->videoIndex(), -1);
  EXPECT_EQ(mp4->ishw(), -1);
  EXPECT_EQ(mp4->audioInfo(), "");
  ASSERT_TRUE(mp4->modifiedDate());
  EXPECT_EQ(itemNamed("x.srt")->fileType(), 9);

  // stFiles collects the folder's subtitle files as full paths, dot files included, in name order.
  EXPECT_EQ(library.stFiles(), (std::vector<std::string>{home.doc(".y.ssa"), home.doc("x.srt")}));
  EXPECT_EQ(library.preDirectory(), home.documents());
  // A root scan sets both the library's preDirectory and the shared current directory to
  // documents.
  EXPECT_EQ(curDirectoryPath, home.documents());
}

// Rescans of a folder of folders reuse the counts of folders that did not
// change; a change to a folder's entries shows on the next scan all the same.
TEST_F(MediaFactoryTest, FolderCountsFollowEveryChangeOnRescans) {
  mkdir("Films/Inner");
  touch("Films/one.mkv");
  touch("Films/two.mkv");
  touch("moved.mkv");
  // The first scan lists the root, so Films gets counted here.
  library.initMedias_withDirectory(0, std::nullopt);

  struct Change {
    const char* what;
    std::function<void()> make;
    int files, folders;
  };
  const Change changes[] = {
      {"a file moved in", [&] { fs::rename(home.doc("moved.mkv"), home.doc("Films/moved.mkv")); }, 3, 1},
      {"a file replaced by a folder",
       [&] {
         fs::remove(home.doc("Films/one.mkv"));
         fs::create_directory(home.doc("Films/one.mkv"));
       },
       2, 2},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // Past the time after which a folder's counts are kept between scans.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // This rescan counts Films more than the settle time after its last change, so its counts can
    // be kept. The change that follows alters Films' change time, and so the next scan must count
    // again.
    library.initMedias_withDirectory(1, std::nullopt);
    change.make();
    library.initMedias_withDirectory(1, std::nullopt);
    // Replacing a file with a folder of the same name keeps the number of entries; only the split
    // shows it. Files go from 3 to 2 and folders from 1 to 2.
    EXPECT_EQ(itemNamed("Films")->numberOfFiles(), change.files);
    EXPECT_EQ(itemNamed("Films")->numberOfFolders(), change.folders);
  }
}

TEST_F(MediaFactoryTest, ParentDirectoryFollowsTheScannedFolder) {
  mkdir("Sub/Deeper");
  // A sentinel value: a root scan must leave parentDirectoryPath alone.
  parentDirectoryPath = "unchanged";
  library.initMedias_withDirectory(0, std::nullopt);
  EXPECT_EQ(parentDirectoryPath, "unchanged");
  library.initMedias_withDirectory(1, home.doc("Sub"));
  // Entering Sub makes documents the parent. Entering Sub/Deeper makes Sub the parent.
  EXPECT_EQ(parentDirectoryPath, home.documents());
  EXPECT_EQ(curDirectoryPath, home.doc("Sub"));
  library.initMedias_withDirectory(1, home.doc("Sub/Deeper"));
  EXPECT_EQ(parentDirectoryPath, home.doc("Sub"));
}

TEST_F(MediaFactoryTest, AnUnreadableDirectoryScansEmptyAndStillTellsTheDelegate) {
  touch("a.mkv");
  library.initMedias_withDirectory(0, std::nullopt);
  CountingDelegate delegate;
  library.setMfDel(&delegate);
  // A folder that does not exist empties the list left from the earlier scan, and the delegate is
  // still called once.
  library.initMedias_withDirectory(1, home.doc("missing"));
  EXPECT_TRUE(library.mediaItems().empty());
  EXPECT_EQ(delegate.calls, 1);
}

TEST_F(MediaFactoryTest, ScanSortsBySetting) {
  touch("b.mkv", 10);
  touch("a.mkv", 30);
  touch("c.mkv", 20);
  // Sort type 1 is ascending size, so the order is 10, 20, 30 bytes.
  DataHelper::setSortType(1);
  library.initMedias_withDirectory(0, std::nullopt);
  EXPECT_EQ(names(), (std::vector<std::string>{"b.mkv", "c.mkv", "a.mkv"}));
}

TEST_F(MediaFactoryTest, SizesAbove2GiB) {
  const std::string path = home.doc("big.mkv");
  {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate to 3 GiB makes a sparse file that takes no real disk space. fileSize caps at
    // INT_MAX, while the label still reads 3.00 G.
    ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);  // sparse
    ::close(fd);
  }
  library.initMedias_withDirectory(0, std::nullopt);
  const auto big = itemNamed("big.mkv");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->fileSize(), INT_MAX);
  EXPECT_EQ(big->mediaSize(), "3.00 G");
}

TEST_F(MediaFactoryTest, LinksAreListedOnlyWhenTheyStayInsideTheLibrary) {
  testsupport::TempDir outside;
  testsupport::writeFile(outside.file("secret.mkv"), "x");
  touch("real.mkv");
  mkdir("Folder");
  fs::create_symlink(home.doc("real.mkv"), home.doc("inner.mkv"));
  fs::create_symlink(home.doc("Folder"), home.doc("FolderLink"));
  fs::create_symlink(outside.file("secret.mkv"), home.doc("outer.mkv"));
  fs::create_symlink(outside.path(), home.doc("OuterFolder"));
  fs::create_symlink(home.doc("gone"), home.doc("dangling.mkv"));
  library.initMedias_withDirectory(0, std::nullopt);
  // Links to a file or a folder inside documents are listed, and a folder link is listed as a
  // folder. Links leading outside, and a dangling link, are dropped.
  EXPECT_EQ(names(), (std::vector<std::string>{"Folder", "FolderLink", "inner.mkv", "real.mkv"}));
  EXPECT_EQ(itemNamed("FolderLink")->spItem(), 2);
}

TEST_F(MediaFactoryTest, ListsOnlyRegularFilesAndFolders) {
  // A pipe would block whoever opens it to probe or play it.
  touch("movie.mp4");
  // Each Fifo reports whether anyone opened it. The subtitle pipe checks that collecting stFiles
  // does not open it either.
  testsupport::Fifo fifo(home.doc("fifo.mp4"));
  testsupport::Fifo subtitles(home.doc("movie.srt"));
  ASSERT_TRUE(fifo.created() && subtitles.created());
  // A link to a pipe is dropped too, so the check goes by the target's type and not by the link.
  fs::create_symlink(home.doc("fifo.mp4"), home.doc("link.mp4"));
  library.initMedias_withDirectory(0, std::nullopt);
  EXPECT_EQ(names(), (std::vector<std::string>{"movie.mp4"}));
  EXPECT_TRUE(library.stFiles().empty());
  EXPECT_FALSE(fifo.wasOpened() || subtitles.wasOpened());
}

TEST_F(MediaFactoryTest, EntriesAreMarkedForBackupAsTheSettingSays) {
  touch("a.mkv");
  // Clearing the mark first proves that the file system keeps the attribute, and it gives the scan
  // a known starting state.
  if (!base::FileManager::defaultManager().setExcludedFromBackup(home.doc("a.mkv"), false))
    GTEST_SKIP() << "this file system keeps no user attributes";
  mkdir("F");
  library.initMedias_withDirectory(0, std::nullopt);
  // Before setUseBackup(true), a scan marks both files and folders as excluded from backup. After
  // it, the next scan clears the mark.
  EXPECT_TRUE(base::FileManager::defaultManager().isExcludedFromBackup(home.doc("a.mkv")));
  EXPECT_TRUE(base::FileManager::defaultManager().isExcludedFromBackup(home.doc("F")));
  DataHelper::setUseBackup(true);
  library.initMedias_withDirectory(0, std::nullopt);
  EXPECT_FALSE(base::FileManager::defaultManager().isExcludedFromBackup(home.doc("a.mkv")));
}

TEST_F(MediaFactoryTest, RescansMendAMarkChangedBehindTheLibrarysBack) {
  touch("a.mkv");
  if (!base::FileManager::defaultManager().setExcludedFromBackup(home.doc("a.mkv"), false))
    GTEST_SKIP() << "this file system keeps no user attributes";
  library.initMedias_withDirectory(0, std::nullopt);
  ASSERT_TRUE(base::FileManager::defaultManager().isExcludedFromBackup(home.doc("a.mkv")));
  // Another program changes the mark after the listing; a clock tick later,
  // so the change shows in the inode's change time on any kernel.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(base::FileManager::defaultManager().setExcludedFromBackup(home.doc("a.mkv"), false));
  // The rescan notices that the mark was cleared, sets it again, and the file stays listed.
  library.initMedias_withDirectory(0, std::nullopt);
  EXPECT_TRUE(base::FileManager::defaultManager().isExcludedFromBackup(home.doc("a.mkv")));
  EXPECT_EQ(names(), std::vector<std::string>{"a.mkv"});
}

TEST_F(MediaFactoryTest, FolderTreeStopsAtDepthFour) {
  mkdir("l1/l2/l3/l4/l5/l6");
  mkdir("m1");
  touch("l1/file");
  // Starting at level 1 under the root gives levels 0 to 4, so l5 and l6 are left out, as are
  // files. Each folder is followed directly by its own subfolders.
  library.scanAllFolders_withLevel(home.documents(), 1);
  std::vector<std::pair<std::string, int>> tree;
  for (const auto& f : library.folderItems()) tree.emplace_back(f->itemName().value_or("?"), f->indexLevel());
  const std::string root = fs::path(home.documents()).filename();
  EXPECT_EQ(tree, (std::vector<std::pair<std::string, int>>{
                      {root, 0}, {"l1", 1}, {"l2", 2}, {"l3", 3}, {"l4", 4}, {"m1", 1}}));
  // The root entry's mediaPath is documents itself, and deeper entries carry full paths.
  EXPECT_EQ(library.folderItems()[0]->mediaPath(), home.documents());
  EXPECT_EQ(library.folderItems()[2]->mediaPath(), home.doc("l1/l2"));
}

TEST_F(MediaFactoryTest, FolderTreeEntersNoFolderOnceMoreThan50AreListed) {
  for (int i = 0; i < 55; ++i) {
    char name[16];
    // The names f00 to f54 put the folders in numeric order by name, and each has one child.
    std::snprintf(name, sizeof name, "f%02d/child", i);
    mkdir(name);
  }
  library.scanAllFolders_withLevel(home.documents(), 1);
  // The root, all 55 folders, and the children of the first 25 (entered
  // while at most 50 entries were listed).
  EXPECT_EQ(library.folderItems().size(), 1u + 55u + 25u);
  // f_i sits at 1 + 2i and its child at 2 + 2i, so f24's child is at 50. f25 at 51 is not entered,
  // so f26 and f27 follow at 52 and 53.
  EXPECT_EQ(library.folderItems()[50]->itemName(), "child");
  EXPECT_EQ(library.folderItems()[52]->itemName(), "f26");
  EXPECT_EQ(library.folderItems()[53]->itemName(), "f27");
}

// ---- records ---------------------------------------------------------------

TEST_F(MediaFactoryTest, SavingKeepsOneRecordPerKeyAndLoadsThemOnTheNextRun) {
  touch("a.mkv");
  touch("b.mkv");
  mkdir("F");
  library.initMedias_withDirectory(0, std::nullopt);
  auto a = itemNamed("a.mkv");
  a->setTotalTime(100);
  a->setCurrentTime(40);
  auto network = std::make_shared<MediaItem>();
  network->setMediaPath(std::string("http://h/x"));
  network->setSpItem(3);
  // A folder, two files and a network item (spItem 3) are in use. Three saves, with a change
  // between them, must still leave one record each for the folder and the two files, and none for
  // the network item.
  library.setUsedMediaItems({itemNamed("F"), a, itemNamed("b.mkv"), network});
  ASSERT_TRUE(library.saveMediaInfos());
  ASSERT_TRUE(library.saveMediaInfos());
  a->setCurrentTime(50);
  ASSERT_TRUE(library.saveMediaInfos());
  EXPECT_EQ(library.mediaInfos().size(), 3u);  // folder, a, b; no network item

  // A second library on the same home loads the records during its root scan and applies them to
  // the listed a.mkv. The 50 comes from the last save.
  MediaFactory nextRun;
  nextRun.initMedias_withDirectory(0, std::nullopt);
  EXPECT_EQ(nextRun.mediaInfos(), library.mediaInfos());
  auto again = std::find_if(nextRun.mediaItems().begin(), nextRun.mediaItems().end(),
                            [](const auto& i) { return i->itemName() == "a.mkv"; });
  ASSERT_NE(again, nextRun.mediaItems().end());
  EXPECT_EQ((*again)->currentTime(), 50);
  EXPECT_EQ((*again)->totalTime(), 100);
}

TEST_F(MediaFactoryTest, DamagedRecordsNeverStopASave) {
  MediaItem gone;
  gone.setMediaPath(std::string("/gone/file.mkv"));
  const std::string goneRecord = gone.getInfoString();
  auto item = std::make_shared<MediaItem>();
  item->setMediaPath(home.doc("a.mkv"));
  const std::string oldRecord = item->getInfoString();
  // Besides the current item, there is an unparsable line, a record for a file that is gone, and
  // one record given twice. The save keeps the first two unchanged, collapses the two duplicates
  // into one current record for a.mkv, and writes exactly that list to disk.
  library.setMediaInfos({"broken,line", goneRecord, oldRecord, oldRecord});
  item->setCurrentTime(3);
  library.setUsedMediaItems({item});
  ASSERT_TRUE(library.saveMediaInfos());
  EXPECT_EQ(library.mediaInfos(), (std::vector<std::string>{"broken,line", goneRecord, item->getInfoString()}));
  std::vector<std::string> onDisk;
  DataHelper::fetchMediaInfo(onDisk);
  EXPECT_EQ(onDisk, library.mediaInfos());
}

// "record" and "savedstream" share the library's root with the user's files.
// A file of the user's under either name (here a video) is moved aside,
// never overwritten: when found at start-up and when it appears later.
TEST_F(MediaFactoryTest, AUsersFileUnderTheRecordsOrFavouritesNameIsNeverOverwritten) {
  // A 12-byte header plus 40000 generated bytes, content that is not a records file. It lets the
  // moved copy be compared byte for byte.
  std::string video(
      "\0\0\0\x20"
      "ftypisom",
      12);
  for (int i = 0; i < 40000; ++i) video += static_cast<char>(i * 7919 >> 3);
  const std::string records = DataHelper::recordFilePath();
  const std::string favourites = MediaFactory::favouritesFilePath();
  testsupport::writeFile(records, video);
  testsupport::writeFile(favourites, video);
  touch("a.mkv");
  {
    testsupport::LogCapture logs;
    library.initMedias_withDirectory(0, std::nullopt);
    // Each file moved aside is logged under its name.
    EXPECT_TRUE(logs.contains("record") && logs.contains("savedstream"));
  }
  // Nothing is taken from the moved files.
  EXPECT_TRUE(library.mediaInfos().empty());
  EXPECT_TRUE(library.savedStreams().empty());
  EXPECT_EQ(testsupport::readFile(records + ".damaged"), video);
  EXPECT_EQ(testsupport::readFile(favourites + ".damaged"), video);

  // Another copy arrives after start-up, as an upload might.
  testsupport::writeFile(records, video + "2");
  testsupport::writeFile(favourites, video + "2");
  // The save finds a new file at the records path. The first .damaged copy is kept, and the new
  // file goes to .damaged.2; favourites does the same.
  library.setUsedMediaItems({itemNamed("a.mkv")});
  library.setSavedStreams({{"Mine", "http://127.0.0.1/"}});
  ASSERT_TRUE(library.saveMediaInfos());
  ASSERT_TRUE(library.saveFavedStreamToFile());
  EXPECT_EQ(testsupport::readFile(records + ".damaged"), video);
  EXPECT_EQ(testsupport::readFile(records + ".damaged.2"), video + "2");
  EXPECT_EQ(testsupport::readFile(favourites + ".damaged.2"), video + "2");
  std::vector<std::string> onDisk;
  DataHelper::fetchMediaInfo(onDisk);
  // Only the a.mkv record is written.
  EXPECT_EQ(onDisk.size(), 1u);
  library.readFavedStreamFromFile();
  EXPECT_EQ(library.savedStreams(), (MediaFactory::StreamMap{{"Mine", "http://127.0.0.1/"}}));

  // A folder under the name is neither moved nor written over.
  fs::remove(records);
  mkdir("record");
  testsupport::writeFile(home.doc("record/keep"), "mine");
  testsupport::LogCapture logs;
  // With a folder at the records path, saving fails instead of moving the folder or writing into
  // it.
  EXPECT_FALSE(library.saveMediaInfos());
  EXPECT_EQ(testsupport::readFile(home.doc("record/keep")), "mine");
}

TEST_F(MediaFactoryTest, RecordsFileIsReadableByPlistlibAndTheOtherWayRound) {
  auto item = std::make_shared<MediaItem>();
  // A name with non-ASCII bytes and the characters & < > checks the escaping in the written
  // property list.
  item->setMediaPath(home.doc("caf\xC3\xA9 & <co>.mkv"));
  item->setTotalTime(100);
  item->setCurrentTime(10);
  library.setMediaInfos({});
  library.setUsedMediaItems({item});
  ASSERT_TRUE(library.saveMediaInfos());
  // plistlib reads the records file as an array of strings. Joined with newlines, it must equal
  // the one record.
  const std::string printed = python(
      "import plistlib,sys\n"
      "a=plistlib.load(open(sys.argv[1],'rb'))\n"
      "sys.stdout.buffer.write('\\n'.join(a).encode())\n",
      {DataHelper::recordFilePath()});
  EXPECT_EQ(printed, item->getInfoString());

  // plistlib writes two entries: a comma-separated record keyed by a non-ASCII name, and a lone
  // 'x'. Both are kept on load.
  python(
      "import plistlib,sys\n"
      "plistlib.dump([sys.argv[2], 'x'], open(sys.argv[1],'wb'))\n",
      {DataHelper::recordFilePath(), "1,2,30,100,1,1,0,0,k\xC3\xA9y,a,v,Auto,1,2,3,0,2.500000"});
  MediaFactory other;
  other.initMedias_withDirectory(0, std::nullopt);
  EXPECT_EQ(other.mediaInfos().size(), 2u);
  const std::string* record = other.recordForKey("k\xC3\xA9y");
  ASSERT_NE(record, nullptr);
  MediaItem loaded;
  // This item's path ends in the record's key, so getInfoFromStorage finds the record and yields
  // currentTime 30 and subtitleDelay 2.5.
  loaded.setMediaPath(std::string("/k\xC3\xA9y"));
  ASSERT_TRUE(loaded.getInfoFromStorage(other));
  EXPECT_EQ(loaded.currentTime(), 30);
  EXPECT_EQ(loaded.subtitleDelay(), 2.5f);
}

TEST_F(MediaFactoryTest, HandOutsReachTheApplicationsLibrary) {
  // Without a library there is nothing to reach, and nothing breaks.
  EXPECT_EQ(DataHelper::getMediaFactory(), nullptr);
  DataHelper::saveAllMedia();
  DataHelper::refreshCurrentDirectory();
  // Without a library, a temporary item is still built for the path.
  EXPECT_EQ(MediaItem::getTmpMediaItemWithPath("http://h/a")->mediaPath(), "http://h/a");

  MediaItem known;
  known.setMediaPath(std::string("http://h/known"));
  known.setTotalTime(100);
  known.setCurrentTime(42);
  known.setAudioIndex(2);
  library.setMediaInfos({known.getInfoString()});
  // From here on, DataHelper reaches this fixture's library through the provider.
  DataHelper::setMediaFactoryProvider([this] { return &library; });

  // A known address takes its state from the matching record, gets its address as its name, and is
  // not added to usedMediaItems.
  const auto found = MediaItem::getTmpMediaItemWithPath("http://h/known");
  EXPECT_EQ(found->itemName(), "http://h/known");
  EXPECT_EQ(found->currentTime(), 42);
  EXPECT_EQ(found->audioIndex(), 2);
  EXPECT_EQ(found->spItem(), 0);
  EXPECT_TRUE(library.usedMediaItems().empty());

  const auto fresh = MediaItem::getTmpMediaItemWithPath("http://h/new");
  EXPECT_EQ(fresh->currentTime(), 0);
  // A new address starts from zero, with subtitleIndex 0 rather than the -1 of a scanned file, and
  // is added to usedMediaItems. saveAllMedia then writes it after the known record.
  EXPECT_EQ(fresh->subtitleIndex(), 0);
  ASSERT_EQ(library.usedMediaItems().size(), 1u);
  EXPECT_EQ(library.usedMediaItems()[0], fresh);

  fresh->setTotalTime(300);
  fresh->setCurrentTime(12);
  DataHelper::saveAllMedia();
  std::vector<std::string> onDisk;
  DataHelper::fetchMediaInfo(onDisk);
  EXPECT_EQ(onDisk, (std::vector<std::string>{known.getInfoString(), fresh->getInfoString()}));

  touch("later.mkv");
  library.initMedias_withDirectory(0, std::nullopt);
  touch("added.mkv");
  // refreshCurrentDirectory rescans the folder of the last scan, so a file added after that scan
  // appears.
  DataHelper::refreshCurrentDirectory();
  EXPECT_NE(itemNamed("added.mkv"), nullptr);
}

// ---- favourites ------------------------------------------------------------

TEST_F(MediaFactoryTest, FavouritesRoundTripScrambled) {
  const MediaFactory::StreamMap streams{
      {"News", "http://example.test/live.m3u8"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "rtsp://example.test/\xE4\xB8\xAD\xE6\x96\x87?x=\xC3\xA9"},
      {"Tab", "http://example.test/\ttab"},
      {"Empty", ""},
  };
  library.setSavedStreams(streams);
  ASSERT_TRUE(library.saveFavedStreamToFile());
  EXPECT_EQ(library.savedStreams(), streams);  // the copy was scrambled, not the originals

  // Every stored value is either a string or data. A non-empty address must not be stored as its
  // plain text, and the empty address is stored as well.
  const auto file = base::PropertyList::readFile(MediaFactory::favouritesFilePath());
  ASSERT_TRUE(file && file->asDictionary());
  for (const auto& [name, address] : streams) {
    const base::Value* stored = file->find(name);
    ASSERT_NE(stored, nullptr) << name;
    if (!address.empty()) {
      ASSERT_TRUE(stored->asString() || stored->asData());
      if (stored->asString()) {
        EXPECT_NE(*stored->asString(), address);
      }
    }
  }
  EXPECT_TRUE(file->find("News")->isString());  // ordinary addresses stay texts
  const fs::perms mode = fs::status(MediaFactory::favouritesFilePath()).permissions() & fs::perms::all;
  EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write) << "addresses may hold passwords";

  // A new library reads the file back into the same map, unscrambled.
  MediaFactory other;
  other.readFavedStreamFromFile();
  EXPECT_EQ(other.savedStreams(), streams);

  // Python reads the same dictionary.
  const std::string keys = python(
      "import plistlib,sys\n"
      "d=plistlib.load(open(sys.argv[1],'rb'))\n"
      "print(sorted(d.keys())==sorted(sys.argv[2:]))\n",
      {MediaFactory::favouritesFilePath(), "News", "\xE4\xB8\xAD\xE6\x96\x87", "Tab", "Empty"});
  EXPECT_EQ(keys, "True\n");
}

TEST_F(MediaFactoryTest, FavouritesWrittenByPlistlibAreRead) {
  const std::string address = "http://example.test/a b";
  python(
      "import plistlib,sys\n"
      "plistlib.dump({'Mine': sys.argv[2]}, open(sys.argv[1],'wb'))\n",
      {MediaFactory::favouritesFilePath(), MediaFactory::scrambleAddress(address)});
  // plistlib stored the scrambled form, and reading it unscrambles it, space and all.
  library.readFavedStreamFromFile();
  EXPECT_EQ(library.savedStreams(), (MediaFactory::StreamMap{{"Mine", address}}));
}

TEST_F(MediaFactoryTest, MissingOrDamagedFavouritesAreEmpty) {
  library.setSavedStreams({{"x", "y"}});
  // With no file present, reading empties the map instead of keeping the earlier streams.
  library.readFavedStreamFromFile();
  EXPECT_TRUE(library.savedStreams().empty());

  testsupport::writeFile(MediaFactory::favouritesFilePath(), "\x01\x02garbage");
  library.setSavedStreams({{"x", "y"}});
  testsupport::LogCapture logs;
  // The root scan reads the unreadable favourites, logs them, moves the file to .damaged byte for
  // byte, and leaves the map empty.
  library.initMedias_withDirectory(0, std::nullopt);
  EXPECT_TRUE(library.savedStreams().empty());
  EXPECT_TRUE(logs.contains("savedstream"));
  EXPECT_EQ(testsupport::readFile(MediaFactory::favouritesFilePath() + ".damaged"), "\x01\x02garbage");
}

// ---- folders and moves -----------------------------------------------------

TEST_F(MediaFactoryTest, NewFolderNamesAreChecked) {
  mkdir("Sub");
  touch("taken");
  library.initMedias_withDirectory(0, std::nullopt);
  const struct {
    std::string name;
    bool made;
  } cases[] = {{"", false},       {"/", false},           {"a/b", false},
               {".", false},      {"..", false},          {std::string("x\0y", 3), false},
               {"record", false}, {"savedstream", false}, {"taken", false},
               {"Sub", false},    {"New", true},          {".dot", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(library.createDirectory(c.name), c.made) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(home.doc("New")));
  EXPECT_TRUE(fs::is_regular_file(home.doc("taken")));
  EXPECT_NE(itemNamed("New"), nullptr);  // rescanned

  // Below the root the library's own names are ordinary.
  library.initMedias_withDirectory(1, home.doc("Sub"));
  EXPECT_TRUE(library.createDirectory("record"));
  EXPECT_TRUE(fs::is_directory(home.doc("Sub/record")));
}

TEST_F(MediaFactoryTest, NewFolderOutsideTheLibraryIsRefused) {
  testsupport::TempDir outside;
  // setPreDirectory picks the folder that new folders go into. One outside documents is refused,
  // whether it is named directly or reached through a link.
  library.setPreDirectory(outside.path());
  EXPECT_FALSE(library.createDirectory("x"));
  EXPECT_FALSE(fs::exists(outside.file("x")));
  fs::create_symlink(outside.path(), home.doc("Escape"));
  library.setPreDirectory(home.doc("Escape"));
  EXPECT_FALSE(library.createDirectory("x"));
  EXPECT_FALSE(fs::exists(outside.file("x")));
}

TEST_F(MediaFactoryTest, MovesStayInsideAndNeverReplace) {
  testsupport::TempDir outside;
  mkdir("A/B");
  mkdir("Target");
  touch("one.mkv", 1);
  touch("two.mkv", 2);
  touch("Target/two.mkv", 3);
  touch("Sub/record", 4);
  fs::create_symlink(outside.path(), home.doc("Escape"));

  const struct {
    const char* source;
    std::string target;
    bool del;
    bool done;
  } cases[] = {
      {"one.mkv", home.doc("Target"), true, true},
      {"two.mkv", home.doc("Target"), true, false},   // a file of that name is there
      {"two.mkv", outside.path(), true, false},       // outside the library
      {"two.mkv", home.doc("Escape"), false, false},  // through a link out of it
      {"A", home.doc("A/B"), true, false},            // into itself
      {"A", home.doc("A"), false, false},
      {"Sub/record", home.documents(), true, false},  // would become the records file
      {"missing.mkv", home.doc("Target"), true, false},
      {"A", home.doc("Target"), false, true},  // copy
  };
  for (const auto& c : cases)
    EXPECT_EQ(library.moveFile_to_deleteSource(home.doc(c.source), c.target, c.del), c.done)
        << c.source << " -> " << c.target;

  // The failed cases leave every source and target as it was, and nothing reaches the outside
  // folder. The copy of A brings its subfolder B along.
  EXPECT_FALSE(fs::exists(home.doc("one.mkv")));
  EXPECT_EQ(fs::file_size(home.doc("Target/one.mkv")), 1u);
  EXPECT_EQ(fs::file_size(home.doc("two.mkv")), 2u);
  EXPECT_EQ(fs::file_size(home.doc("Target/two.mkv")), 3u);
  EXPECT_TRUE(fs::is_directory(home.doc("A/B")));
  EXPECT_TRUE(fs::is_directory(home.doc("Target/A/B")));
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_EQ(fs::file_size(home.doc("Sub/record")), 4u);
}

TEST_F(MediaFactoryTest, MovingAFolderOfEntries) {
  touch("From/a.mkv");
  touch("From/b.mkv");
  touch("To/b.mkv", 7);
  // Entries move one by one. b.mkv is already in To, so it is skipped and left in From, and To's
  // 7-byte file stays.
  library.moveFileFromFolder_toFolder(home.doc("From"), home.doc("To"));
  EXPECT_TRUE(fs::exists(home.doc("To/a.mkv")));
  EXPECT_TRUE(fs::exists(home.doc("From/b.mkv")));  // not replaced, so left
  EXPECT_EQ(fs::file_size(home.doc("To/b.mkv")), 7u);

  testsupport::TempDir uploads;
  testsupport::writeFile(uploads.file("up.mkv"), "u");
  library.initMedias_withDirectory(1, home.doc("To"));
  // The current folder is To, from the scan just before. Taking in a file from outside puts it
  // there and rescans, so it is listed.
  EXPECT_TRUE(library.createNewFile_deleteSource(uploads.file("up.mkv"), true));
  EXPECT_NE(itemNamed("up.mkv"), nullptr);  // the current folder was rescanned
}
