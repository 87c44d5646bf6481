// The file list page over a real Documents folder, driven as a user would:
// rows folders first, Back titles, locked folders, scrolling into a folder,
// playing and the next file, swipe delete and renaming.

#include <gtest/gtest.h>

#include "media/ItemLocks.h"
#include "medialist/JListViewCell.h"
#include "platform/ui/TextField.h"
#include "tests/library/FileListTestSupport.h"

namespace {

using filelisttest::FileListFixture;
namespace fs = std::filesystem;

// The file list page's tests use the shared fixture unchanged.
class FileListTest : public FileListFixture {};

// The five entries are made mixed, but folders are listed before files and each group is sorted by
// name.
TEST_F(FileListTest, FoldersComeFirstEachGroupInNameOrder) {
  touch("b.mp4");
  touch("a.avi");
  mkdir("Zed");
  touch("c.mkv");
  mkdir("Alpha");
  showList();
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Alpha", "Zed", "a.avi", "b.mp4", "c.mkv"}));
  // The rows are the library's list of shown entries itself.
  EXPECT_EQ(&list->listItems(), &factory->usedMediaItems());
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 5);
  EXPECT_EQ(list->tableView()->rowHeight(), 52);
}

// The back text handed to the host is the translated "Back" at the home folder and the raw folder
// name below it, even for a folder named like the key.
TEST_F(FileListTest, BackTitleNamesTheFolderAboveEvenWhenItIsNamedLikeTheKey) {
  mkdir("BtnBack/inner/deeper");
  showList();
  ASSERT_FALSE(host.backTexts.empty());
  EXPECT_EQ(host.backTexts.back(), "Back");  // the home directory: the localized text
  EXPECT_GT(host.stops, 0);

  ASSERT_TRUE(tapRow(rowNamed("BtnBack")));
  EXPECT_EQ(curDirectoryPath, home.doc("BtnBack"));
  EXPECT_EQ(host.backTexts.back(), "Documents");

  ASSERT_TRUE(tapRow(rowNamed("inner")));
  EXPECT_EQ(curDirectoryPath, home.doc("BtnBack/inner"));
  EXPECT_EQ(host.backTexts.back(), "BtnBack");  // a folder's name is shown as it is, never translated
}

TEST_F(FileListTest, LockedFolderAsksEveryTimeAndOpensOnlyWithItsPassword) {
  mkdir("Private/inside");
  touch("Private/secret.mp4");
  lock("Private", "4321");
  showList();
  const int row = rowNamed("Private");
  ASSERT_GE(row, 0);

  // Cancel keeps the current directory.
  ASSERT_TRUE(tapRow(row));
  ui::AlertView* box = ui::AlertView::visibleAlert();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title(), "Enter the password");
  // The prompt answers with Cancel or OK; a message is acknowledged with OK,
  // never with a "Yes" that answers no question.
  EXPECT_EQ(box->buttonTitleAtIndex(0), "Cancel");
  EXPECT_EQ(box->buttonTitleAtIndex(1), "OK");
  ASSERT_NE(list->textField(), nullptr);
  EXPECT_TRUE(list->textField()->isSecureTextEntry());
  EXPECT_TRUE(list->textField()->isFirstResponder());
  typedAlertAnswer("4321", 0);
  EXPECT_EQ(curDirectoryPath, home.documents());

  // A wrong password says so and keeps the directory; the field starts
  // empty on the next try.
  ASSERT_TRUE(tapRow(row));
  EXPECT_EQ(list->textField()->text(), "");
  typedAlertAnswer("1234", 1);
  ASSERT_NE(ui::AlertView::visibleAlert(), nullptr);
  EXPECT_EQ(ui::AlertView::visibleAlert()->message(), "Wrong password");
  // The wrong-password message has a single OK button, and the directory and rows stay as they
  // were.
  EXPECT_EQ(ui::AlertView::visibleAlert()->numberOfButtons(), 1);
  EXPECT_EQ(ui::AlertView::visibleAlert()->buttonTitleAtIndex(0), "OK");
  driver.tap(ui::AlertView::visibleAlert()->buttonAtIndex(0));
  EXPECT_EQ(curDirectoryPath, home.documents());
  EXPECT_EQ(rowNames().size(), 1u);

  // Only the right code answered with OK (button 1) enters the folder, and the field is cleared
  // afterwards.
  ASSERT_TRUE(tapRow(row));
  typedAlertAnswer("4321", 1);
  EXPECT_EQ(curDirectoryPath, home.doc("Private"));
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"inside", "secret.mp4"}));
  EXPECT_EQ(host.backTexts.back(), "Documents");
  EXPECT_EQ(list->textField()->text(), "");  // the typed password is not kept
}

// Nine folders f00 to f08 fill rows 0 to 8; f07 holds 20 files and f06 only 3.
TEST_F(FileListTest, OpeningAFolderFromRowSevenScrollsItsListToRowSeven) {
  for (int i = 0; i < 9; ++i) mkdir("f0" + std::to_string(i));
  for (int i = 0; i < 20; ++i) touch("f07/clip" + std::to_string(10 + i) + ".mp4");
  for (int i = 0; i < 3; ++i) touch("f06/clip" + std::to_string(i) + ".mp4");
  showList();
  ASSERT_TRUE(tapRow(7));
  EXPECT_EQ(lastSelectedRow, 7);
  EXPECT_EQ(curDirectoryPath, home.doc("f07"));
  // With 52-point rows, opening from row 7 scrolls the new list to 7 × 52 = 364, so row 7 is the
  // first one visible.
  EXPECT_EQ(list->tableView()->contentOffset().y, 7 * 52);
  EXPECT_EQ(list->tableView()->indexPathsForVisibleRows().front().row, 7);

  // A folder with fewer rows than the tapped row number stays at the top.
  list->reloadMediaDataWithDirectory(std::nullopt);
  list->tableView()->setContentOffset({0, 0});
  ASSERT_TRUE(tapRow(6));
  EXPECT_EQ(curDirectoryPath, home.doc("f06"));
  // f06 has 3 rows, fewer than 6, so its list stays at offset 0.
  EXPECT_EQ(list->tableView()->contentOffset().y, 0);
}

// An empty file is not played, and a played row becomes the current play index.
TEST_F(FileListTest, TapPlaysFilesWithContentOnly) {
  touch("empty.mp4", 0);
  touch("movie.mp4", 2048);
  showList();
  ASSERT_TRUE(tapRow(rowNamed("empty.mp4")));
  EXPECT_TRUE(host.played.empty());
  ASSERT_TRUE(tapRow(rowNamed("movie.mp4")));
  EXPECT_EQ(host.lastPlayed(), "movie.mp4");
  EXPECT_EQ(list->curPlayIndex(), rowNamed("movie.mp4"));
}

// The rows are folder, a.mp4, b.srt, the empty c.mp4, d.avi and e.ass, at 0 to 5.
TEST_F(FileListTest, NextFileSkipsFoldersSubtitlesAndEmptyFilesAndWrapsOnce) {
  mkdir("folder");
  touch("a.mp4");
  touch("b.srt");
  touch("c.mp4", 0);
  touch("d.avi");
  touch("e.ass");
  showList();
  ASSERT_EQ(rowNames(), (std::vector<std::string>{"folder", "a.mp4", "b.srt", "c.mp4", "d.avi", "e.ass"}));
  const struct {
    int from;
    const char* next;
  } cases[] = {
      {1, "d.avi"},                  // b.srt and the empty c.mp4 are skipped
      {4, "a.mp4"},                  // past the last row: from the top, the folder skipped
      {5, "a.mp4"},  {99, "a.mp4"},  // a row that is no longer there
      {-5, "a.mp4"},
  };
  for (const auto& c : cases) {
    host.played.clear();
    list->setCurPlayIndex(c.from);
    list->playNextVideo();
    EXPECT_EQ(host.lastPlayed(), c.next) << "after row " << c.from;
  }
}

// When the only playable file was the one just played, the single wrap finds nothing to play and
// the play index stays on that row.
TEST_F(FileListTest, NextFileIsNothingWhenTheOnlyPlayableFileJustPlayed) {
  mkdir("folder");
  touch("only.mp4");
  touch("sub.srt");
  showList();
  ASSERT_TRUE(tapRow(rowNamed("only.mp4")));
  host.played.clear();
  list->playNextVideo();
  EXPECT_TRUE(host.played.empty());
  EXPECT_EQ(list->curPlayIndex(), rowNamed("only.mp4"));
}

// Holder is not locked itself but holds a locked folder, so a swipe delete refuses it just like
// the locked folder.
TEST_F(FileListTest, SwipeDeleteKeepsLockedFoldersAndRemovesTheRest) {
  mkdir("Locked");
  mkdir("Holder/LockedInside");
  touch("gone.mp4");
  lock("Locked", "1");
  lock("Holder/LockedInside", "2");
  showList();
  auto* table = list->tableView();
  for (const char* name : {"Locked", "Holder"}) {
    list->tableView_commitEditingStyle_forRowAtIndexPath(table, ui::TableViewCellEditingStyle::Delete,
                                                         {0, rowNamed(name)});
    ASSERT_NE(ui::AlertView::visibleAlert(), nullptr) << name;
    EXPECT_EQ(ui::AlertView::visibleAlert()->message(),
              "This folder is locked. Remove its password before deleting it.");
    driver.tap(ui::AlertView::visibleAlert()->buttonAtIndex(0));
    EXPECT_TRUE(fs::exists(home.doc(name))) << name;
    EXPECT_GE(rowNamed(name), 0) << name;
  }
  // The unlocked file is deleted, its row goes, and the table leaves swipe-edit mode.
  list->tableView_commitEditingStyle_forRowAtIndexPath(table, ui::TableViewCellEditingStyle::Delete,
                                                       {0, rowNamed("gone.mp4")});
  EXPECT_FALSE(fs::exists(home.doc("gone.mp4")));
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Holder", "Locked"}));
  EXPECT_EQ(table->numberOfRowsInSection(0), 2);
  EXPECT_FALSE(table->isEditing());
  // A row that is not there changes nothing.
  list->tableView_commitEditingStyle_forRowAtIndexPath(table, ui::TableViewCellEditingStyle::Delete, {0, 7});
  EXPECT_EQ(rowNames().size(), 2u);
}

// In edit mode each cell's detail button opens the details of its own row, and the list's current
// item becomes that row's item.
TEST_F(FileListTest, DetailButtonOpensTheDetailsOfItsOwnRowOnly) {
  touch("a.mp4");
  touch("b.mp4");
  showList();
  list->setEditMode(true);
  // cell(1) is the b.mp4 row.
  auto* detail = dynamic_cast<ui::Button*>(cell(1)->viewWithTag(JListViewCell::kTagDetail));
  ASSERT_NE(detail, nullptr);
  ASSERT_TRUE(driver.tap(detail));
  ASSERT_EQ(host.details.size(), 1u);
  EXPECT_EQ(host.details[0]->itemName(), "b.mp4");
  EXPECT_EQ(list->curItem(), host.details[0]);

  // A carried row that is not a row of the list is ignored.
  for (const char* forged : {"2", "-1", "1x", "", "99999999999"}) {
    detail->setTitle_forState(std::string(forged), ui::ControlStateDisabled);
    driver.tap(detail);
  }
  EXPECT_EQ(host.details.size(), 1u);
}

// Once the page is gone, its detail button and its table, still in the window, reach no handler.
TEST_F(FileListTest, ATableKeptAfterItsListIsGoneNoLongerReachesIt) {
  touch("a.mp4");
  showList();
  list->setEditMode(true);
  ui::Button* detail = dynamic_cast<ui::Button*>(cell(0)->viewWithTag(JListViewCell::kTagDetail));
  ASSERT_NE(detail, nullptr);
  const std::shared_ptr<ui::View> table = list->view();  // still in the window
  list.reset();
  detail->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  // The tap lands at y 26, the middle of the first 52-point row.
  driver.tapAt({100, 26});
  EXPECT_TRUE(host.details.empty());
  EXPECT_TRUE(host.played.empty());
  // The kept table is taken out of the window so it does not outlive the test there.
  table->removeFromSuperview();
}

// Each refused name, including the two names already in use, leaves the file, the item's path and
// its name as they were.
TEST_F(FileListTest, RenameRefusesUnsafeReservedAndTakenNames) {
  touch("clip.mp4");
  touch("other.mp4");
  showList();
  auto item = list->listItems()[rowNamed("clip.mp4")];
  for (const char* bad :
       {"", "/", "a/b", ".", "..", ".hidden", "record", "savedstream", "x.plist", "other.mp4", "clip.mp4"}) {
    EXPECT_FALSE(VideoListViewController_IP::renameItem(*item, bad)) << '"' << bad << '"';
    EXPECT_EQ(item->mediaPath(), home.doc("clip.mp4"));
    EXPECT_EQ(item->itemName(), "clip.mp4");
  }
  EXPECT_TRUE(fs::exists(home.doc("clip.mp4")));
  // The other file's contents are untouched, so a refused rename did not overwrite it.
  EXPECT_EQ(testsupport::readFile(home.doc("other.mp4")), std::string(100, 'x'));

  // Through the rename box: a refusal is told, a good name is taken.
  list->listDidSelectAtIndex(rowNamed("clip.mp4"));
  // Button 2 of the row's action sheet opens the rename box, filled with the current name.
  list->actionSheet_clickedButtonAtIndex(nullptr, 2);
  ASSERT_NE(list->textField2(), nullptr);
  EXPECT_EQ(list->textField2()->text(), "clip.mp4");
  list->textField2()->setText("other.mp4");
  driver.tap(list->renameAlert()->buttonAtIndex(1));
  ASSERT_NE(ui::AlertView::visibleAlert(), nullptr);
  // A refused name brings up the list's confirm alert as the visible alert, and clip.mp4 stays.
  EXPECT_EQ(ui::AlertView::visibleAlert(), list->confirmAlert());
  driver.tap(ui::AlertView::visibleAlert()->buttonAtIndex(0));
  EXPECT_TRUE(fs::exists(home.doc("clip.mp4")));

  // The second attempt uses a free name, which renames the file on disk and in the rows.
  list->actionSheet_clickedButtonAtIndex(nullptr, 2);
  list->textField2()->setText("renamed.mp4");
  driver.tap(list->renameAlert()->buttonAtIndex(1));
  EXPECT_FALSE(fs::exists(home.doc("clip.mp4")));
  EXPECT_TRUE(fs::exists(home.doc("renamed.mp4")));
  EXPECT_GE(rowNamed("renamed.mp4"), 0);
}

// Renaming a locked folder moves its lock and the lock of the folder inside to the new paths;
// nothing stays locked under the old path.
TEST_F(FileListTest, ARenamedFolderKeepsItsLockAndThoseInside) {
  mkdir("Vault/Inner");
  lock("Vault", "9");
  lock("Vault/Inner", "8");
  showList();
  auto item = list->listItems()[rowNamed("Vault")];
  ASSERT_TRUE(VideoListViewController_IP::renameItem(*item, "Safe"));
  // Fresh items built from bare paths check the locks as stored, not as the renamed row item holds
  // them.
  MediaItem safe, safeInner, oldVault;
  safe.setMediaPath(home.doc("Safe"));
  safeInner.setMediaPath(home.doc("Safe/Inner"));
  oldVault.setMediaPath(home.doc("Vault"));
  EXPECT_TRUE(safe.verifyPassword("9"));
  EXPECT_TRUE(safeInner.verifyPassword("8"));
  EXPECT_FALSE(oldVault.hasSetPrivate());
  EXPECT_FALSE(ItemLocks::anyUnder(home.doc("Vault")));
}

}  // namespace

namespace {

// Each key the list shows must translate to something other than itself in English and Simplified
// Chinese.
TEST(FileListTexts, EveryTextTheListShowsIsTranslated) {
  base::Bundle& bundle = base::Bundle::main();
  // The destructor resets the preferred languages even when a check ends the test early.
  struct Restore {
    ~Restore() { base::Bundle::main().setPreferredLanguages({}); }
  } restore;
  for (const char* language : {"en", "zh-Hans"}) {
    bundle.setPreferredLanguages({language});
    for (const char* key :
         {"BtnBack", "TxtYes", "TxtNo", "TxtFile", "TxtFiles", "TxtFolder", "TxtFolders", "TxtInputPassword1",
          "TxtWrongPassword", "TxtRemovePwd", "TxtFileName", "TxtRenameFailed"}) {
      EXPECT_NE(bundle.localizedString(key), key) << language << ": " << key;
    }
  }
  // One key is checked against its exact Simplified Chinese text.
  bundle.setPreferredLanguages({"zh-Hans"});
  EXPECT_EQ(bundle.localizedString("TxtWrongPassword"), "密码错误");
}

}  // namespace
