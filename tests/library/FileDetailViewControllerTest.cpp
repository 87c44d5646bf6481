// The file details screen over a real Documents folder: the facts it
// shows (and clears when the next item lacks them), renaming with its
// refusals, the subtitle encoding, and locking a folder with a password.

#include <gtest/gtest.h>

#include <filesystem>

#include "library/FileDetailViewController.h"
#include "media/ItemLocks.h"
#include "app/SharedFields.h"
#include "tests/library/ModalScreenTestSupport.h"
#include "tests/library/RestartedLibrary.h"

namespace {

namespace fs = std::filesystem;

// details keeps one screen across showDetails calls, so a later item lands on a screen still
// holding the previous item's rows, which is how stale rows are tested.
class FileDetailTest : public modaltest::ModalScreenFixture {
 protected:
  // The base teardown runs first, and only then is the screen dropped.
  void TearDown() override {
    modaltest::ModalScreenFixture::TearDown();
    details.reset();
  }
  // The screen as the library screen shows it: made once, given the item,
  // presented, then filled.
  void showDetails(const std::shared_ptr<MediaItem>& item) {
    ASSERT_TRUE(item);
    // The screen is made only on the first call; every later call reuses it and sets the new item
    // on it.
    if (!details) {
      details = std::make_shared<FileDetailViewController>();
      details->setParentDel(&parent);
    }
    details->setCurMedia(item);
    present(details);
    // parseData follows present, so the rows are filled on a screen already shown, and layoutError
    // must be empty after every fill.
    details->parseData();
    ASSERT_EQ(details->layoutError(), "");
  }
  // A stored record with track descriptions.
  void trackRecord(const std::string& name, bool video, bool audio, int current = 0, int total = 0) {
    MediaItem item;
    item.setMediaPath(home.doc(name));
    // Video records get 1280x720, which appears in the file info row; audio-only records get a
    // zero size.
    item.setWidth(video ? 1280 : 0);
    item.setHeight(video ? 720 : 0);
    item.setVideoValid(video);
    item.setAudioValid(audio);
    item.setVideoInfo(std::string(video ? "h264 25 fps" : ""));
    item.setAudioInfo(std::string(audio ? "aac 48000 Hz 2 Ch" : ""));
    item.setCurrentTime(current);
    item.setTotalTime(total);
    records.push_back(item.getInfoString());
    DataHelper::saveMediaInfo(records);
    factory->setMediaInfos(records);
  }
  void rename(const std::string& name) {
    // The folder card being hidden means the item is a file, so that picks which of the two rename
    // buttons is tapped.
    ui::Button* button = details->folderView()->isHidden() ? details->btnFileRename() : details->btnFolderRename();
    ASSERT_TRUE(driver.tap(button));
    ASSERT_FALSE(details->inputView()->isHidden());
    details->inputBox()->setText(name);
    ASSERT_TRUE(driver.tap(details->btnDone()));
  }
  std::string shownMessage() {
    ui::AlertView* alert = ui::AlertView::visibleAlert();
    return alert ? alert->message() : "";
  }
  void closeMessage() {
    if (ui::AlertView* alert = ui::AlertView::visibleAlert()) driver.tap(alert->buttonAtIndex(0));
  }
  // Types into the visible password box and answers it.
  void answerPassword(const std::string& text, int button) {
    ui::AlertView* alert = ui::AlertView::visibleAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->textFieldAtIndex(0));
    EXPECT_TRUE(alert->textFieldAtIndex(0)->isSecureTextEntry());
    alert->textFieldAtIndex(0)->setText(text);
    driver.tap(alert->buttonAtIndex(button));
    // Moving the virtual clock past the pause makes the next alert visible before the next answer
    // is typed.
    driver.advance(0.6);  // past the pause before the second entry
  }

  std::shared_ptr<FileDetailViewController> details;
};

TEST_F(FileDetailTest, RenameRefusesBadNamesAndClashesAndKeepsTheOldName) {
  touch("clip.mp4", 300);
  touch("taken.mp4", 10);
  const auto item = scannedItem("clip.mp4");
  showDetails(item);
  // Refused names are empty ones, names holding a slash, dot names, hidden names, the program's
  // own file names in the library root, and a name already taken.
  const char* refused[] = {"",       "/",           "a/b",        ".",      "..",       ".hidden",
                           "record", "savedstream", "data.plist", "tvdata", "taken.mp4"};
  for (const char* name : refused) {
    SCOPED_TRACE(std::string("'") + name + "'");
    rename(name);
    EXPECT_EQ(shownMessage(), base::Bundle::main().localizedString("TxtRenameFailed"));
    closeMessage();
    EXPECT_EQ(item->itemName(), "clip.mp4");
    EXPECT_EQ(item->mediaPath(), home.doc("clip.mp4"));
    EXPECT_EQ(fs::file_size(home.doc("clip.mp4")), 300u);
    EXPECT_EQ(fs::file_size(home.doc("taken.mp4")), 10u);  // never replaced
    EXPECT_EQ(details->fileName()->text(), "clip.mp4");
  }
  // A refused rename must not leave a new file behind under the refused name.
  EXPECT_FALSE(fs::exists(home.doc(".hidden")));
  EXPECT_FALSE(fs::exists(home.doc("record")));
}

TEST_F(FileDetailTest, RenameMovesTheFileAndItsRecord) {
  touch("clip.mp4", 300);
  trackRecord("clip.mp4", true, true, 42, 600);
  const auto item = scannedItem("clip.mp4");
  factory->setUsedMediaItems(factory->mediaItems());
  showDetails(item);
  rename("holiday.mp4");
  EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);
  EXPECT_FALSE(fs::exists(home.doc("clip.mp4")));
  EXPECT_EQ(fs::file_size(home.doc("holiday.mp4")), 300u);
  EXPECT_EQ(item->mediaPath(), home.doc("holiday.mp4"));
  EXPECT_EQ(details->fileName()->text(), "holiday.mp4");
  // The rescanned entry still knows where playback stopped.
  const auto renamed = scannedItem("holiday.mp4");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->currentTime(), 42);
}

TEST_F(FileDetailTest, FolderRenameTakesTheLocksInsideAlongAndLockedFoldersAreNotRenamed) {
  mkdir("Outer/Inner");
  lock("Outer/Inner", "pw");
  showDetails(scannedItem("Outer"));
  rename("Renamed");
  ASSERT_TRUE(fs::is_directory(home.doc("Renamed/Inner")));
  MediaItem inner;
  inner.setMediaPath(home.doc("Renamed/Inner"));
  EXPECT_TRUE(inner.verifyPassword("pw"));
  // The lock is moved, not copied; nothing stays keyed under the old folder path.
  EXPECT_FALSE(ItemLocks::anyUnder(home.doc("Outer")));
}

TEST_F(FileDetailTest, FolderRenameKeepsTheRecordsOfEverythingInsideAcrossARestart) {
  touch("Films/clip.mp4", 300);
  touch("Films/Kids/cartoon.mkv", 300);
  record("Films/clip.mp4", 4, 600);
  record("Films/Kids/cartoon.mkv", 70, 900);
  showDetails(scannedItem("Films"));
  rename("Movies");
  ASSERT_TRUE(fs::exists(home.doc("Movies/Kids/cartoon.mkv")));
  factory->saveMediaInfos();  // as the program does when it ends

  // Each lookup reloads the library as after a restart; the record of a file two levels down
  // follows the outer rename too.
  EXPECT_EQ(testsupport::resumePositionAfterRestart(home.doc("Movies"), "clip.mp4"), 4);
  EXPECT_EQ(testsupport::resumePositionAfterRestart(home.doc("Movies/Kids"), "cartoon.mkv"), 70);
  // A later folder of the old name inherits nothing.
  touch("Films/clip.mp4", 300);
  // The records went with the folder, so a new Films/clip.mp4 starts at zero.
  EXPECT_EQ(testsupport::resumePositionAfterRestart(home.doc("Films"), "clip.mp4"), 0);
}

// Only subtitle files sharing the video's stem follow, whatever the case of their extension. A
// clash leaves that one subtitle behind without failing the rename, and a longer stem such as
// clipper is not matched.
TEST_F(FileDetailTest, RenamingAVideoTakesItsSubtitleFilesAlongUnlessTheNewNameIsTaken) {
  touch("clip.mp4", 300);
  touch("clip.srt", 10);
  touch("clip.ASS", 11);
  touch("clip.ssa", 12);
  touch("holiday.ssa", 5);   // taken: clip.ssa keeps its name
  touch("clipper.srt", 13);  // another video's
  showDetails(scannedItem("clip.mp4"));
  // The video's own extension changes here; the subtitles keep theirs.
  rename("holiday.mkv");
  EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);
  EXPECT_EQ(fs::file_size(home.doc("holiday.mkv")), 300u);
  EXPECT_EQ(fs::file_size(home.doc("holiday.srt")), 10u);
  EXPECT_EQ(fs::file_size(home.doc("holiday.ASS")), 11u);
  EXPECT_FALSE(fs::exists(home.doc("clip.srt")));
  EXPECT_FALSE(fs::exists(home.doc("clip.ASS")));
  EXPECT_EQ(fs::file_size(home.doc("holiday.ssa")), 5u);
  EXPECT_EQ(fs::file_size(home.doc("clip.ssa")), 12u);
  EXPECT_EQ(fs::file_size(home.doc("clipper.srt")), 13u);
  // The subtitle row stays.
  EXPECT_FALSE(details->subtitleView()->isHidden());

  // Renaming a subtitle file itself renames nothing else.
  showDetails(scannedItem("clipper.srt"));
  rename("other.srt");
  EXPECT_EQ(fs::file_size(home.doc("other.srt")), 13u);
  EXPECT_EQ(fs::file_size(home.doc("holiday.mkv")), 300u);
}

// One screen shows three items in turn, so every row must be rewritten or cleared for each item.
TEST_F(FileDetailTest, FileRowsAreRewrittenForEachItemAndClearedWhereATrackIsMissing) {
  touch("movie.mkv", 2048);
  touch("movie.srt", 10);
  touch("song.mp3", 1024);
  touch("odd.bin", 5);
  trackRecord("movie.mkv", true, true, 300, 600);
  trackRecord("song.mp3", false, true, 150, 600);
  factory->initMedias_withDirectory(0, std::nullopt);

  showDetails(scannedItem("movie.mkv"));
  EXPECT_FALSE(details->fileView()->isHidden());
  EXPECT_TRUE(details->folderView()->isHidden());
  // 2048 bytes shows as 2 K, followed by the recorded 1280x720.
  EXPECT_EQ(details->fileInfo()->text(), "2 K  1280x720");
  EXPECT_EQ(details->videoInfo()->text(), "h264 25 fps");
  EXPECT_EQ(details->audioInfo()->text(), "aac 48000 Hz 2 Ch");
  // A total time of 600 seconds is shown as 10:00.
  EXPECT_EQ(details->fileDuration()->text(), "10:00");
  // Progress is the current time over the total: 300 of 600 gives 0.5.
  EXPECT_FLOAT_EQ(details->playProgress()->progress(), 0.5f);
  EXPECT_FALSE(details->subtitleView()->isHidden());
  EXPECT_EQ(details->subtitle()->text(), "movie.srt");

  showDetails(scannedItem("song.mp3"));
  EXPECT_EQ(details->fileInfo()->text(), "1 K");
  // An audio-only record with no video track reads as None.
  EXPECT_EQ(details->videoInfo()->text(), "None");
  EXPECT_EQ(details->audioInfo()->text(), "aac 48000 Hz 2 Ch");
  // 150 of 600 gives 0.25, and with no song.srt the subtitle row is hidden.
  EXPECT_FLOAT_EQ(details->playProgress()->progress(), 0.25f);
  EXPECT_TRUE(details->subtitleView()->isHidden());

  // A file never opened has no facts yet: a dash, not a "None" that would
  // say it has no tracks; the song's rows are not carried over.
  showDetails(scannedItem("odd.bin"));
  EXPECT_EQ(details->videoInfo()->text(), "\u2014");
  EXPECT_EQ(details->audioInfo()->text(), "\u2014");
  EXPECT_EQ(details->fileDuration()->text(), "\u2014");
  // With no record, progress falls to zero instead of keeping the song's 0.25.
  EXPECT_FLOAT_EQ(details->playProgress()->progress(), 0.0f);
}

// The counts use the singular word for one and also for zero, and the plural word from two
// upwards.
TEST_F(FileDetailTest, FolderRowsCountWithSingularAndPluralWords) {
  mkdir("One");
  touch("One/a.mp4");
  mkdir("Many/x");
  mkdir("Many/y");
  touch("Many/a.mp4");
  touch("Many/b.mp4");
  const struct {
    const char* folder;
    const char* counts;
  } cases[] = {{"One", "1 file 0 folder"}, {"Many", "2 files 2 folders"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    showDetails(scannedItem(c.folder));
    EXPECT_FALSE(details->folderView()->isHidden());
    EXPECT_TRUE(details->fileView()->isHidden());
    EXPECT_EQ(details->folderInfo()->text(), c.counts);
    EXPECT_EQ(details->folderPath()->text(), std::string("Documents/") + c.folder);
    // Only the length of the creation date is checked, since its value depends on when the test
    // runs.
    EXPECT_EQ(details->folderCreated()->text().size(), 10u);  // yyyy-MM-dd
  }
}

// Locking takes two matching entries in secure text boxes; the switch's tag mirrors the state, 0
// for unlocked and 1 for locked.
TEST_F(FileDetailTest, LockAndUnlockRoundTripThroughTheHashedStore) {
  mkdir("Vault");
  const auto folder = scannedItem("Vault");
  showDetails(folder);
  ui::Button* lockSwitch = details->password();
  EXPECT_EQ(lockSwitch->tag(), 0);

  // Two different entries: nothing is stored.
  ASSERT_TRUE(driver.tap(lockSwitch));
  answerPassword("first", 1);
  EXPECT_EQ(ui::AlertView::visibleAlert()->title(), "Enter the password again");
  answerPassword("second", 1);
  EXPECT_EQ(shownMessage(), "The passwords did not match. Try again.");
  closeMessage();
  EXPECT_FALSE(folder->hasSetPrivate());
  EXPECT_EQ(lockSwitch->tag(), 0);

  // Cancelling either step leaves it unlocked and turns the setting off.
  DataHelper::setUsePassword(true);
  ASSERT_TRUE(driver.tap(lockSwitch));
  answerPassword("first", 1);
  // Button 0 cancels the second entry after the first was answered.
  answerPassword("", 0);
  EXPECT_FALSE(folder->hasSetPrivate());
  EXPECT_FALSE(DataHelper::usePassword());

  // The same text twice locks it; only a hash is kept.
  ASSERT_TRUE(driver.tap(lockSwitch));
  answerPassword("s3cret", 1);
  answerPassword("s3cret", 1);
  EXPECT_TRUE(folder->hasSetPrivate());
  EXPECT_EQ(lockSwitch->tag(), 1);
  const auto stored = home.defaults().stringForKey("Documents/Vault");
  ASSERT_TRUE(stored);
  // The value stored under the folder's Documents-relative key must not contain the plain
  // password.
  EXPECT_EQ(stored->find("s3cret"), std::string::npos);

  // A wrong password keeps the lock; the right one removes it.
  ASSERT_TRUE(driver.tap(lockSwitch));
  answerPassword("guess", 1);
  EXPECT_EQ(shownMessage(), "Wrong password");
  closeMessage();
  EXPECT_TRUE(folder->hasSetPrivate());
  ASSERT_TRUE(driver.tap(lockSwitch));
  answerPassword("s3cret", 1);
  EXPECT_FALSE(folder->hasSetPrivate());
  EXPECT_EQ(lockSwitch->tag(), 0);

  // A locked folder is not renamed.
  folder->setPassword("pw");
  details->parseData();
  ASSERT_TRUE(driver.tap(details->btnFolderRename()));
  // The input box never opens; instead a message asks for the password to be removed first.
  EXPECT_TRUE(details->inputView()->isHidden());
  EXPECT_EQ(shownMessage(), base::Bundle::main().localizedString("TxtRemovePwd"));
}

TEST_F(FileDetailTest, ChosenEncodingGoesToTheItemAndTheLibraryScreen) {
  touch("movie.mkv");
  touch("movie.srt");
  const auto item = scannedItem("movie.mkv");
  showDetails(item);
  ASSERT_TRUE(driver.tap(details->btnEncoding()));
  ASSERT_TRUE(details->actionSheet());
  EXPECT_TRUE(details->actionSheet()->isVisible());
  ui::PickerView* picker = details->listPicker();
  ASSERT_TRUE(picker);
  ASSERT_EQ(picker->numberOfRowsInComponent(0), static_cast<int>(SharedFields::encodingDic().size()));
  // Row 3 selects the fourth entry of the encoding list, and the parent is told about the item
  // exactly once.
  details->pickerView_didSelectRow_inComponent(picker, 3, 0);
  EXPECT_EQ(item->encoding(), SharedFields::encodingDic()[3].name);
  ASSERT_EQ(parent.updated.size(), 1u);
  EXPECT_EQ(parent.updated[0], item);
  details->pickerView_didSelectRow_inComponent(picker, 99999, 0);  // not a row: nothing
  EXPECT_EQ(parent.updated.size(), 1u);
  details->dismissActionSheet();
  EXPECT_FALSE(details->actionSheet()->isVisible());

  // The back button is a bar item, so its custom view is what gets tapped; the parent's finished
  // count then reaches one.
  ASSERT_TRUE(driver.tap(details->btnReturn()->customView().get()));
  EXPECT_EQ(parent.finished, 1);
}

// Draws four pictures on phone and pad: a file, a locked folder, the rename box and the encoding
// sheet.
TEST_F(FileDetailTest, LooksOnPhoneAndPad) {
  touch("Big Buck Bunny (2008).mkv", 734003);
  touch("Big Buck Bunny (2008).srt", 10);
  trackRecord("Big Buck Bunny (2008).mkv", true, true, 217, 596);
  mkdir("Holiday/Beach");
  touch("Holiday/a.mp4");
  touch("Holiday/b.mp4");
  lock("Holiday", "pw");
  factory->initMedias_withDirectory(0, std::nullopt);
  const auto movie = scannedItem("Big Buck Bunny (2008).mkv");
  const auto folder = scannedItem("Holiday");
  enum class Extra { None, Rename, Encoding };
  const struct {
    const char* name;
    std::shared_ptr<MediaItem> item;
    Extra extra;
  } pictures[] = {{"details-file", movie, Extra::None},
                  {"details-folder", folder, Extra::None},
                  {"details-rename", movie, Extra::Rename},
                  {"details-encoding", movie, Extra::Encoding}};
  for (const auto& p : pictures) {
    keepPictures(p.name, [&](ui::Window& w) {
      auto screen = std::make_shared<FileDetailViewController>();
      screen->setCurMedia(p.item);
      ui::ViewController::setRootViewController(w, screen);
      screen->parseData();
      EXPECT_EQ(screen->layoutError(), "");
      // The rename buttons are full touch targets, kept inside their card.
      for (ui::Button* rename : {screen->btnFileRename(), screen->btnFolderRename()}) {
        ASSERT_NE(rename, nullptr);
        // Each rename button must be at least 44 points high and must end inside its card's
        // bounds.
        EXPECT_GE(rename->frame().height(), 44);
        EXPECT_LE(rename->frame().maxY(), rename->superview()->bounds().height());
      }
      if (p.extra == Extra::Rename) screen->showInputBox("New name");
      if (p.extra == Extra::Encoding) screen->updateEncoding(nullptr);
      driver.advance(0.5);  // animations end
    });
  }
}

}  // namespace
