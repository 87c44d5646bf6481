// The move-to-folder picker over a real Documents folder: the indented
// folder tree, moves with their refusals, and locks that go with the
// folders they belong to.

#include <gtest/gtest.h>

#include <filesystem>

#include "library/FolderListViewController.h"
#include "media/ItemLocks.h"
#include "platform/ui/TableViewCell.h"
#include "tests/library/ModalScreenTestSupport.h"
#include "tests/library/RestartedLibrary.h"

namespace {

namespace fs = std::filesystem;

// Each showPicker call makes a new picker over the current files, so parent.finished counts every
// close across one test.
class FolderPickerTest : public modaltest::ModalScreenFixture {
 protected:
  void TearDown() override {
    modaltest::ModalScreenFixture::TearDown();
    picker.reset();
  }
  // The picker as the library screen shows it for a selection.
  void showPicker(const std::vector<std::string>& names) {
    picker = std::make_shared<FolderListViewController>();
    picker->initData();
    picker->setParentDel(&parent);
    std::vector<std::string> paths;
    for (const auto& name : names) paths.push_back(home.doc(name));
    picker->setFilesToMove(paths);
    present(picker);
    ASSERT_EQ(picker->layoutError(), "");
  }
  // Returns -1 when the folder is not listed, which tapFolder treats as a failed tap.
  int rowOf(const std::string& path) {
    const auto& folders = picker->folderList();
    for (size_t i = 0; i < folders.size(); ++i)
      if (folders[i]->mediaPath() == path) return static_cast<int>(i);
    return -1;
  }
  ui::TableViewCell* cell(int row) {
    ui::TableView* table = picker->folderTable();
    table->scrollToRowAtIndexPath_atScrollPosition_animated({0, row}, ui::TableViewScrollPosition::None, false);
    table->layoutIfNeeded();
    return table->cellForRowAtIndexPath({0, row});
  }
  bool tapFolder(const std::string& path) {
    const int row = rowOf(path);
    ui::TableViewCell* c = row >= 0 ? cell(row) : nullptr;
    return c && driver.tap(c);
  }
  // Gives the frame of the subview with that tag in the row's cell, which cell() first scrolls
  // into view.
  ui::Rect frameOf(int row, int tag) { return cell(row)->contentView()->viewWithTag(tag)->frame(); }

  std::shared_ptr<FolderListViewController> picker;
};

TEST_F(FolderPickerTest, TreeRowsAreIndentedByLevel) {
  // E is five levels below home and is left out, so the tree stops at D.
  mkdir("A/B/C/D/E");
  mkdir("Z");
  touch("A/file.mp4");
  showPicker({});
  ASSERT_EQ(picker->folderTable()->numberOfRowsInSection(0), 6);  // home, A, B, C, D, Z: four levels down
  EXPECT_EQ(picker->folderList()[0]->mediaPath(), home.documents());
  EXPECT_EQ(picker->folderTable()->rowHeight(), 40);
  const struct {
    std::string folder;
    double iconX, labelX;
  } rows[] = {{home.documents(), 5, 42},
              {home.doc("A"), 35, 72},
              {home.doc("A/B/C"), 95, 132},
              {home.doc("A/B/C/D"), 125, 162},
              {home.doc("Z"), 35, 72}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.folder);
    const int row = rowOf(r.folder);
    ASSERT_GE(row, 0);
    // The icon's x is 5 plus 30 per level (A at level 1 gives 35, C at level 3 gives 95), and the
    // label sits 37 further right.
    EXPECT_EQ(frameOf(row, FolderListViewController::kImageTag), ui::Rect(r.iconX, 4, 32, 32));
    EXPECT_EQ(frameOf(row, FolderListViewController::kLabelTag), ui::Rect(r.labelX, 10, 275, 20));
  }
  EXPECT_EQ(dynamic_cast<ui::Label*>(cell(rowOf(home.doc("A/B/C")))->contentView()->viewWithTag(1001))->text(), "C");

  // Deeper levels than the scan makes stop at 240.
  const struct {
    int level;
    double indent;
  } levels[] = {{0, 0}, {3, 90}, {7, 210}, {8, 240}, {12, 240}};
  // indentForLevel gives 30 per level up to 240, which is reached at level 8.
  for (const auto& l : levels) EXPECT_EQ(FolderListViewController::indentForLevel(l.level), l.indent) << l.level;
  auto deep = std::make_shared<MediaFolder>();
  deep->setItemName(std::string("deep"));
  deep->setMediaPath(home.doc("deep"));
  deep->setIndexLevel(8);
  // A folder list set by hand at level 8 shows the cap on drawn rows as well: 240 plus 5 gives an
  // icon x of 245.
  factory->setFolderItems({deep});
  picker->folderTable()->reloadData();
  EXPECT_EQ(frameOf(0, FolderListViewController::kImageTag).x(), 245);
}

// A refused entry stays where it was, while the other entries of the same selection still move.
TEST_F(FolderPickerTest, RefusedMovesLeaveTheirEntriesAndTheOthersStillMove) {
  mkdir("A/sub");
  mkdir("B");
  touch("x.mp4", 7);
  touch("y.mp4", 7);
  touch("B/y.mp4", 3);
  // A folder into its own subfolder, a name already in the target, a plain file.
  showPicker({"A", "y.mp4", "x.mp4"});
  // Moving A into A/sub is refused; x.mp4 and y.mp4 have no clash there and both move.
  ASSERT_TRUE(tapFolder(home.doc("A/sub")));
  EXPECT_EQ(parent.finished, 1);
  EXPECT_TRUE(fs::is_directory(home.doc("A/sub")));
  EXPECT_FALSE(fs::exists(home.doc("A/sub/A")));
  EXPECT_TRUE(fs::exists(home.doc("A/sub/x.mp4")));
  EXPECT_FALSE(fs::exists(home.doc("x.mp4")));
  EXPECT_TRUE(fs::exists(home.doc("A/sub/y.mp4")));

  touch("z.mp4", 9);
  showPicker({"z.mp4", "A/sub/y.mp4"});
  // B already holds a y.mp4, so only z.mp4 moves.
  ASSERT_TRUE(tapFolder(home.doc("B")));
  EXPECT_EQ(fs::file_size(home.doc("B/y.mp4")), 3u);  // never replaced
  EXPECT_EQ(fs::file_size(home.doc("A/sub/y.mp4")), 7u);
  EXPECT_EQ(fs::file_size(home.doc("B/z.mp4")), 9u);

  // Back moves nothing.
  touch("w.mp4");
  showPicker({"w.mp4"});
  ASSERT_TRUE(driver.tap(picker->btnReturn()->customView().get()));
  // Three pickers were each closed once, two by a move and one by back.
  EXPECT_EQ(parent.finished, 3);
  EXPECT_TRUE(fs::exists(home.doc("w.mp4")));
}

// Both the outer lock and the nested one must follow the moved folder to their new paths.
TEST_F(FolderPickerTest, LocksGoWithTheFoldersTheyBelongTo) {
  mkdir("Outer/Vault");
  mkdir("Target");
  lock("Outer", "o");
  lock("Outer/Vault", "v");
  showPicker({"Outer"});
  ASSERT_TRUE(tapFolder(home.doc("Target")));
  ASSERT_TRUE(fs::is_directory(home.doc("Target/Outer/Vault")));
  EXPECT_FALSE(ItemLocks::anyUnder(home.doc("Outer")));  // no lock left for a later folder of that name
  for (const auto& [name, password] : {std::pair{"Target/Outer", "o"}, std::pair{"Target/Outer/Vault", "v"}}) {
    MediaItem moved;
    moved.setMediaPath(home.doc(name));
    EXPECT_TRUE(moved.verifyPassword(password)) << name;
  }
}

// A folder and a single file are moved together; the records are saved as at exit and then looked
// up after a reload.
TEST_F(FolderPickerTest, MovedEntriesKeepTheirRecordsAcrossARestart) {
  touch("Films/clip.mp4", 300);
  touch("solo.mkv", 300);
  mkdir("Target");
  record("Films/clip.mp4", 4, 600);
  record("solo.mkv", 33, 900);
  factory->initMedias_withDirectory(0, std::nullopt);
  showPicker({"Films", "solo.mkv"});
  ASSERT_TRUE(tapFolder(home.doc("Target")));
  ASSERT_TRUE(fs::exists(home.doc("Target/Films/clip.mp4")));
  ASSERT_TRUE(fs::exists(home.doc("Target/solo.mkv")));
  factory->saveMediaInfos();  // as the program does when it ends

  EXPECT_EQ(testsupport::resumePositionAfterRestart(home.doc("Target/Films"), "clip.mp4"), 4);
  EXPECT_EQ(testsupport::resumePositionAfterRestart(home.doc("Target"), "solo.mkv"), 33);
  touch("solo.mkv", 300);  // a later file of the old name starts afresh
  EXPECT_EQ(testsupport::resumePositionAfterRestart(home.documents(), "solo.mkv"), 0);
}

// Draws the picker with Series selected over a tree up to three levels deep.
TEST_F(FolderPickerTest, LooksOnPhoneAndPad) {
  for (const char* dir : {"Films/Classics", "Films/New", "Music/Live/2019", "Series/Season 1", "Series/Season 2"})
    mkdir(dir);
  keepPictures("folder-picker", [&](ui::Window& w) {
    auto screen = std::make_shared<FolderListViewController>();
    screen->initData();
    screen->setFilesToMove({home.doc("Series")});
    ui::ViewController::setRootViewController(w, screen);
    EXPECT_EQ(screen->layoutError(), "");
  });
}

}  // namespace
