// The library screen driven as a user would over a real Documents folder:
// Back and Home, locked folders, playing and going on after a play, the
// edit toolbar, the playlist, the sort panel and the new-folder box, and
// the subtitle picker's second screen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/MenuDestinations.h"
#include "media/ItemLocks.h"
#include "library/PlaylistPanel.h"
#include "app/SubtitleFileParent.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "tests/library/LibraryScreenTestSupport.h"

namespace {

using libraryscreentest::LibraryScreenFixture;
namespace fs = std::filesystem;

// Adds the two helpers that several tests use to build a playlist through the edit toolbar and to
// read it back by name.
class LibraryScreenTest : public LibraryScreenFixture {
 protected:
  // Ticks the named rows in edit mode and answers the action sheet the
  // toolbar item opens with its first button.
  void addToPlaylist(const std::vector<std::string>& names) {
    // Edit is a toggle, so it is tapped only when edit mode is off; a second call then stays in
    // edit mode instead of leaving it.
    if (!list->checkMode()) driver.tap(screen->btnEditOrigin());
    // Clears the ticks left by an earlier call, so only the rows named in this call are added.
    list->selectAll(false);
    for (const auto& name : names) tick(name);
    // The click handler is called directly with no sender, and the sheet it opens is then answered
    // with its first button.
    screen->btnAddToPlaylistClick(nullptr);
    ASSERT_TRUE(controllers.answerActionSheet(0));
  }
  std::vector<std::string> playlistNames() const {
    std::vector<std::string> out;
    // An item with no name shows as "?", so a nameless entry still appears in the compared list.
    for (const auto& item : screen->playList()) out.push_back(item->itemName().value_or("?"));
    return out;
  }
};

// Back climbs one folder per tap, its text names the folder above, and only a tap at the home
// folder pops the screen.
TEST_F(LibraryScreenTest, BackGoesUpByFolderNameAndLeavesOnlyOnTheBackText) {
  fs::create_directories(home.doc("BtnBack/inner"));
  touch("BtnBack/inner/clip.mp4");
  open();
  EXPECT_EQ(backTitle(), "Back");
  EXPECT_EQ(screen->navItem()->title(), "Documents");
  EXPECT_FALSE(screen->btnHome()->isHidden());

  // At the home folder the text is the translated "Back"; one level down it names the home folder,
  // "Documents".
  ASSERT_TRUE(tapRow(rowNamed("BtnBack")));
  EXPECT_EQ(backTitle(), "Documents");
  EXPECT_EQ(screen->navItem()->title(), "BtnBack");
  // The outer folder is named like the Back text's translation key, so this checks that the raw
  // name is shown and not looked up.
  ASSERT_TRUE(tapRow(rowNamed("inner")));
  // A folder named like the key is a name, not the leave signal.
  EXPECT_EQ(backTitle(), "BtnBack");

  // Each of the next two taps climbs one level and keeps the library screen on top of the
  // navigation stack.
  ASSERT_TRUE(driver.tap(screen->btnBackOrigin()));
  EXPECT_TRUE(onTop());
  EXPECT_EQ(curDirectoryPath, home.doc("BtnBack"));
  ASSERT_TRUE(driver.tap(screen->btnBackOrigin()));
  EXPECT_TRUE(onTop());
  EXPECT_EQ(curDirectoryPath, home.documents());
  EXPECT_EQ(backTitle(), "Back");
  EXPECT_EQ(rowNames(), std::vector<std::string>{"BtnBack"});

  ASSERT_TRUE(driver.tap(screen->btnBackOrigin()));
  EXPECT_EQ(nav->topViewController(), menu.get()) << "Back at the home folder leaves the screen";
}

// Home leaves from a subfolder at once, and after a play the screen is pushed again without a
// rescan.
TEST_F(LibraryScreenTest, HomeLeavesFromASubfolderAndBackThenLeavesAfterAPlay) {
  fs::create_directories(home.doc("Movies"));
  touch("Movies/a.mp4");
  open();
  ASSERT_TRUE(tapRow(rowNamed("Movies")));
  ASSERT_EQ(backTitle(), "Documents");
  ASSERT_TRUE(tapRow(rowNamed("a.mp4")));
  EXPECT_EQ(playerItem(), "a.mp4");
  // False marks a stopped play, which dismisses the player instead of going on to another file.
  screen->playEnded(false);
  EXPECT_FALSE(playerShown());
  ASSERT_TRUE(driver.tap(screen->btnHome()));
  EXPECT_EQ(nav->topViewController(), menu.get());

  // Back through the menu: no rescan after the play, the Back text stays.
  nav->pushViewController_animated(screen, false);
  // After the play the screen is pushed again by hand; no rescan runs, and Back then shows "Back"
  // and leaves with one tap.
  EXPECT_TRUE(screen->disableRefresh());
  EXPECT_EQ(backTitle(), "Back");
  ASSERT_TRUE(driver.tap(screen->btnBackOrigin()));
  EXPECT_EQ(nav->topViewController(), menu.get());
}

// Each try types a code and answers the password box with button 0 (Cancel) or 1 (OK); only the
// right code with OK opens the folder.
TEST_F(LibraryScreenTest, LockedFolderAsksInASecureFieldAndRefusesCancelAndWrongCodes) {
  fs::create_directories(home.doc("Private"));
  touch("Private/secret.mp4");
  lock("Private", "2468");
  open();
  const struct {
    const char* typed;
    int button;
    bool opens;
  } tries[] = {{"2468", 0, false}, {"1111", 1, false}, {"", 1, false}, {"2468", 1, true}};
  // The box is asked for on every tap of the locked row, so each try starts from the home folder
  // again.
  for (const auto& t : tries) {
    ASSERT_TRUE(tapRow(rowNamed("Private")));
    ASSERT_NE(list->textField(), nullptr);
    EXPECT_TRUE(list->textField()->isSecureTextEntry());
    typedAlertAnswer(t.typed, t.button);
    // Only a refused OK brings up the wrong-password message, and it must be dismissed before the
    // next row tap.
    if (auto* message = ui::AlertView::visibleAlert()) {
      EXPECT_EQ(message->message(), "Wrong password") << t.typed;
      driver.tap(message->buttonAtIndex(0));
    }
    EXPECT_EQ(curDirectoryPath, t.opens ? home.doc("Private") : home.documents()) << t.typed;
    EXPECT_EQ(backTitle(), t.opens ? "Documents" : "Back") << t.typed;
  }
  // The last try opened the folder, so its one file is listed.
  EXPECT_EQ(rowNames(), std::vector<std::string>{"secret.mp4"});
}

// A zero-length file does not play, and it joins no playlist, just as a folder does not.
TEST_F(LibraryScreenTest, EmptyFileNeitherPlaysNorJoinsThePlaylist) {
  touch("empty.mp4", 0);
  touch("movie.mp4");
  fs::create_directories(home.doc("folder"));
  open();
  ASSERT_TRUE(tapRow(rowNamed("empty.mp4")));
  EXPECT_FALSE(playerShown());
  EXPECT_EQ(playerItem(), "");

  // The three names cover a folder, an empty file and a playable file; only the last one is kept.
  addToPlaylist({"empty.mp4", "folder", "movie.mp4"});
  EXPECT_EQ(playlistNames(), std::vector<std::string>{"movie.mp4"});
}

// Adding entries twice keeps one copy of each in the order first added, and each playlist row
// removes its own entry.
TEST_F(LibraryScreenTest, PlaylistKeepsOneCopyAndEachRowRemovesItsOwnEntry) {
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"}) touch(name);
  open();
  addToPlaylist({"a.mp4", "b.mp4"});
  // Here a and b are repeated and c, d are new, so the result is a, b, c, d.
  addToPlaylist({"b.mp4", "c.mp4", "a.mp4", "d.mp4"});
  EXPECT_EQ(playlistNames(), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4", "d.mp4"}));

  screen->btnPlaylistClick(nullptr);
  EXPECT_TRUE(screen->showPlaylist());
  // The playlist's table is taken as the last subview of the playlist view.
  ui::TableView& table = *dynamic_cast<ui::TableView*>(screen->playlistView()->subviews().back().get());
  table.layoutIfNeeded();
  ASSERT_EQ(table.numberOfRowsInSection(0), 4);
  // The remove button of the row showing c.mp4, after the rows were reused.
  table.reloadData();
  table.layoutIfNeeded();
  // Row 2 shows c.mp4, the third of a, b, c, d.
  auto* cell = table.cellForRowAtIndexPath({0, 2});
  ASSERT_NE(cell, nullptr);
  auto* remove = dynamic_cast<ui::Button*>(cell->contentView()->viewWithTag(PlaylistPanel::kButtonTag));
  ASSERT_NE(remove, nullptr);
  ASSERT_TRUE(driver.tap(remove));
  EXPECT_EQ(playlistNames(), (std::vector<std::string>{"a.mp4", "b.mp4", "d.mp4"}));

  // A button carrying a row that is gone, or no number, removes nothing.
  for (const char* carried : {"3", "-1", "x", ""}) {
    remove->setTitle_forState(std::string(carried), ui::ControlStateDisabled);
    screen->playlistPanel().deleteFromPlaylist(remove);
  }
  EXPECT_EQ(screen->playList().size(), 3u);

  // Tapping a row plays that entry.
  ASSERT_TRUE(controllers.tapRow(table, {0, 1}));
  EXPECT_EQ(playerItem(), "b.mp4");
  EXPECT_EQ(screen->curPlaylistIndex(), 1);
}

// With going on turned on, a finished play moves through the playlist first and then to the next
// playable row, wrapping past the end.
TEST_F(LibraryScreenTest, AFinishedPlayGoesOnWithThePlaylistThenTheNextFileWrapping) {
  DataHelper::setUseConsecutive(true);
  // The list rows are a.mp4, b.srt, c.mp4, d.mp4, and the playlist is built from c and d.
  for (const char* name : {"a.mp4", "b.srt", "c.mp4", "d.mp4"}) touch(name);
  open();
  addToPlaylist({"c.mp4", "d.mp4"});
  // A second tap on Edit leaves edit mode, so the next row tap plays instead of ticking.
  driver.tap(screen->btnEditOrigin());
  ASSERT_FALSE(list->checkMode());

  // From the list while the playlist has an entry after index 0.
  ASSERT_TRUE(tapRow(rowNamed("a.mp4")));
  EXPECT_EQ(playerItem(), "a.mp4");
  // The playlist index stands at 0, so a finished play takes entry 1 (d.mp4) and keeps the player
  // shown.
  screen->playEnded(true);
  EXPECT_EQ(playerItem(), "d.mp4");
  EXPECT_EQ(screen->curPlaylistIndex(), 1);
  EXPECT_TRUE(playerShown());

  // The playlist is used up: the next file after the row played last (a),
  // skipping the subtitle file.
  screen->playEnded(true);
  EXPECT_EQ(playerItem(), "c.mp4");
  screen->playEnded(true);
  EXPECT_EQ(playerItem(), "d.mp4");
  screen->playEnded(true);
  EXPECT_EQ(playerItem(), "a.mp4") << "past the last row it wraps to the top";

  // A stopped play goes on with nothing.
  screen->playEnded(false);
  EXPECT_FALSE(playerShown());
}

// The item handed to the player is kept; a rescan during the play gives the list new row objects,
// yet the position set on the old object is still written.
TEST_F(LibraryScreenTest, APlayedPositionIsSavedEvenWhenARescanReplacedItsRow) {
  touch("a.mp4");
  open();
  ASSERT_TRUE(tapRow(rowNamed("a.mp4")));
  const std::shared_ptr<MediaItem> played = player()->currentItem();
  ASSERT_TRUE(played);
  DataHelper::refreshCurrentDirectory();  // an upload arrived during the play
  // The rescan made row 0 a different object from the one being played.
  ASSERT_NE(list->listItems()[0], played);
  played->setCurrentTime(42);
  played->setTotalTime(100);
  // Ending the play stores 42 seconds of 100 in the records file.
  screen->playEnded(false);

  // What the next run reads from the records file.
  MediaFactory nextRun;
  nextRun.initMedias_withDirectory(0, home.documents());
  ASSERT_EQ(nextRun.mediaItems().size(), 1u);
  EXPECT_EQ(nextRun.mediaItems()[0]->currentTime(), 42);
}

// Edit mode swaps the toolbar items, Select ticks all rows, a resize keeps the views filling the
// window, and Back ends edit mode first.
TEST_F(LibraryScreenTest, SelectAllInEditModeThenAResizeKeepsTheScreenWhole) {
  for (int i = 0; i < 12; ++i) touch("clip" + std::to_string(i) + ".mp4");
  open();
  // Out of edit mode the toolbar shows Refresh; in edit mode it shows the playlist item and not
  // Refresh.
  EXPECT_TRUE(toolbarShows(screen->btnRefresh()));
  ASSERT_TRUE(driver.tap(screen->btnEditOrigin()));
  ASSERT_TRUE(list->checkMode());
  EXPECT_TRUE(toolbarShows(screen->btnAddToPlaylist()));
  EXPECT_FALSE(toolbarShows(screen->btnRefresh()));
  ASSERT_TRUE(driver.tap(screen->btnSelectOrigin()));
  EXPECT_TRUE(list->allSelected());
  EXPECT_EQ(list->getSelectedFilePath().size(), 12u);
  keepPicture("library-phone-edit");

  // The phone window is turned to a 480 by 320 frame.
  window->setFrame({0, 0, 480, 320});
  window->layoutIfNeeded();
  EXPECT_EQ(screen->view()->bounds().size, (ui::Size{480, 320}));
  EXPECT_EQ(list->view()->bounds().size.width, 480);
  // The toolbar's bottom edge meets the window's bottom at 320.
  EXPECT_EQ(screen->toolBar()->frame().maxY(), 320);
  // The list is laid out again for the new width, as after a turn: it
  // stays in edit mode with fresh ticks, and the select button says so,
  // so one tap ticks all again.
  EXPECT_TRUE(list->checkMode());
  // After the re-layout the selection array still has one slot per row (12), but none of them is
  // ticked.
  EXPECT_EQ(list->selectedArray().size(), 12u);
  EXPECT_TRUE(list->getSelectedFilePath().empty());
  // The select button shows unchecked, so one tap ticks all rows again instead of clearing them.
  EXPECT_EQ(screen->btnSelectOrigin()->imageForState(ui::ControlStateNormal), ui::Image::imageNamed("unchecked.png"));
  ASSERT_TRUE(driver.tap(screen->btnSelectOrigin()));
  EXPECT_EQ(list->getSelectedFilePath().size(), 12u);
  keepPicture("library-phone-landscape-edit");

  // Back ends edit mode before anything else.
  ASSERT_TRUE(driver.tap(screen->btnBackOrigin()));
  EXPECT_FALSE(list->checkMode());
  EXPECT_TRUE(toolbarShows(screen->btnRefresh()));
}

// The select button's picture, the ticked paths and allSelected must agree after every kind of
// change to the ticks.
TEST_F(LibraryScreenTest, TheSelectButtonShowsWhetherEveryRowIsTickedHoweverTheTicksChanged) {
  fs::create_directories(home.doc("Vault"));
  touch("a.mp4");
  touch("b.mp4");
  open();
  ASSERT_TRUE(driver.tap(screen->btnEditOrigin()));
  // The button shows "all ticked" by its checked picture for the normal state.
  auto shownAll = [&] {
    return screen->btnSelectOrigin()->imageForState(ui::ControlStateNormal) == ui::Image::imageNamed("checked.png");
  };
  // Three rows are shown: Vault, a.mp4 and b.mp4.
  auto tickedAll = [&] { return list->getSelectedFilePath().size() == 3u; };
  const struct {
    const char* step;
    std::function<void()> act;
    bool all;
  } steps[] = {
      {"select all", [&] { ASSERT_TRUE(driver.tap(screen->btnSelectOrigin())); }, true},
      // Locking a folder rescans the list, which clears the ticks.
      {"lock a folder and rescan",
       [&] {
         lock("Vault", "1234");
         DataHelper::refreshCurrentDirectory();
       },
       false},
      {"select all again", [&] { ASSERT_TRUE(driver.tap(screen->btnSelectOrigin())); }, true},
      {"untick one row", [&] { tick("a.mp4"); }, false},
      {"tick it again", [&] { tick("a.mp4"); }, true},
      {"select none", [&] { ASSERT_TRUE(driver.tap(screen->btnSelectOrigin())); }, false},
      {"tick every row by hand",
       [&] {
         for (const char* name : {"Vault", "a.mp4", "b.mp4"}) tick(name);
       },
       true},
  };
  // The steps run in order, each starting from the ticks the step before left.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.act();
    EXPECT_EQ(tickedAll(), s.all);
    EXPECT_EQ(shownAll(), s.all);
    EXPECT_EQ(list->allSelected(), s.all);
  }
}

// With no rows, Edit does not enter edit mode and the toolbar keeps Refresh.
TEST_F(LibraryScreenTest, EditOnAnEmptyListChangesNothing) {
  open();
  ASSERT_TRUE(driver.tap(screen->btnEditOrigin()));
  EXPECT_FALSE(list->checkMode());
  EXPECT_TRUE(toolbarShows(screen->btnRefresh()));
  // Without ticks the edit tools do nothing.
  screen->btnDeleteClick(nullptr);
  screen->btnAddToPlaylistClick(nullptr);
  screen->btnMoveClick(nullptr);
  EXPECT_EQ(ui::ActionSheet::visibleSheet(), nullptr);
  EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);
}

// A selection that holds a locked folder is refused with a message and nothing is deleted; once
// the folder is unticked the rest is deleted after the sheet is answered.
TEST_F(LibraryScreenTest, DeleteWithALockedFolderTickedDeletesNothing) {
  fs::create_directories(home.doc("Vault"));
  lock("Vault", "0000");
  fs::create_directories(home.doc("Open"));
  touch("clip.mp4");
  open();
  ASSERT_TRUE(driver.tap(screen->btnEditOrigin()));
  ASSERT_TRUE(driver.tap(screen->btnSelectOrigin()));
  // Select ticked all three rows, Vault among them, so no confirmation sheet is shown, only the
  // locked-folder message.
  ASSERT_TRUE(driver.tap(screen->btnDeleteOrigin()));
  EXPECT_EQ(ui::ActionSheet::visibleSheet(), nullptr);
  ASSERT_NE(ui::AlertView::visibleAlert(), nullptr);
  EXPECT_EQ(ui::AlertView::visibleAlert()->message(), "This folder is locked. Remove its password before deleting it.");
  driver.tap(ui::AlertView::visibleAlert()->buttonAtIndex(0));
  for (const char* name : {"Vault", "Open", "clip.mp4"}) EXPECT_TRUE(fs::exists(home.doc(name))) << name;

  // Without the locked folder the rest goes, after the sheet's answer.
  tick("Vault");
  ASSERT_TRUE(driver.tap(screen->btnDeleteOrigin()));
  ASSERT_NE(ui::ActionSheet::visibleSheet(), nullptr);
  ASSERT_TRUE(controllers.answerActionSheet(0));
  EXPECT_TRUE(fs::exists(home.doc("Vault")));
  EXPECT_FALSE(fs::exists(home.doc("Open")));
  EXPECT_FALSE(fs::exists(home.doc("clip.mp4")));
  EXPECT_EQ(rowNames(), std::vector<std::string>{"Vault"});
}

// Each case gives a typed folder name, whether a folder is made, and whether an alert tells the
// user; the empty name is dropped silently.
TEST_F(LibraryScreenTest, NewFolderRefusesUnusableNamesAndNeverReplacesOne) {
  fs::create_directories(home.doc("Movies"));
  touch("Movies/keep.mp4");
  open();
  const struct {
    const char* name;
    bool made;
    bool told;
  } cases[] = {{"", false, false},           {"/", false, true},       {".", false, true},
               {"..", false, true},          {".hidden", false, true}, {"record", false, true},
               {"savedstream", false, true}, {"a/b", false, true},     {"Movies", false, true},
               {"Holiday 2026", true, false}};
  // Every case opens the name box, types, and taps Done, which hides the box whether or not the
  // name was taken.
  for (const auto& c : cases) {
    screen->btnFolderClick(nullptr);
    ASSERT_FALSE(screen->inputView()->isHidden());
    EXPECT_TRUE(screen->inputBox()->isFirstResponder());
    // The box is placed with its top above y 480.
    EXPECT_LT(screen->inputView()->frame().y(), 480);
    driver.typeText(c.name);
    ASSERT_TRUE(driver.tap(screen->btnDone()));
    EXPECT_TRUE(screen->inputView()->isHidden());
    EXPECT_EQ(ui::AlertView::visibleAlert() != nullptr, c.told) << c.name;
    if (auto* alert = ui::AlertView::visibleAlert()) driver.tap(alert->buttonAtIndex(0));
    // The existing Movies row is still listed even though making it again was refused.
    EXPECT_EQ(rowNamed(c.name) >= 0, c.made || std::string(c.name) == "Movies") << c.name;
  }
  // Refusing the name Movies left the existing folder and its file in place.
  EXPECT_TRUE(fs::exists(home.doc("Movies/keep.mp4")));
  EXPECT_TRUE(fs::is_directory(home.doc("Holiday 2026")));
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Holiday 2026", "Movies"}));
  // The folder tree is rebuilt for the picker every time.
  EXPECT_EQ(factory->folderItems().size(), 3u);
}

// File sizes are set so that name order and size order differ: a is 100, c is 200, b is 300.
TEST_F(LibraryScreenTest, SortPanelSlidesInAndEachOrderRescans) {
  touch("b.avi", 300);
  touch("a.mp4", 100);
  touch("c.mkv", 200);
  open();
  ASSERT_EQ(rowNames(), (std::vector<std::string>{"a.mp4", "b.avi", "c.mkv"}));
  // The closed sort panel lies off the left edge of the screen.
  ASSERT_LT(screen->sortView()->frame().x(), 0);
  screen->btnOrderClick(nullptr);
  EXPECT_TRUE(screen->showSort());
  EXPECT_EQ(screen->sortView()->frame().x(), 0);
  EXPECT_TRUE(screen->sortButton(0)->backgroundImageForState(ui::ControlStateNormal));
  keepPicture("library-phone-sort");

  const struct {
    int type;
    std::vector<std::string> rows;
  } orders[] = {{1, {"a.mp4", "c.mkv", "b.avi"}}, {2, {"b.avi", "c.mkv", "a.mp4"}}, {0, {"a.mp4", "b.avi", "c.mkv"}}};
  for (const auto& o : orders) {
    ASSERT_TRUE(driver.tap(screen->sortButton(o.type)));
    EXPECT_EQ(DataHelper::getSortType(), o.type);
    EXPECT_EQ(rowNames(), o.rows) << "order " << o.type;
    // Of the four sort buttons, only the chosen one has a background picture.
    for (int other = 0; other < 4; ++other)
      EXPECT_EQ(static_cast<bool>(screen->sortButton(other)->backgroundImageForState(ui::ControlStateNormal)),
                other == o.type);
  }
  screen->btnOrderClick(nullptr);
  EXPECT_LT(screen->sortView()->frame().x(), 0);
}

// A page is registered with a maker that counts its calls, then the screen is opened on several
// page numbers.
TEST_F(LibraryScreenTest, PagesWithoutAScreenShowNothingAndRegisteredPagesPlugIn) {
  int made = 0;
  LibraryScreens::Page page;
  page.make = [&made](StartViewController_IP&) {
    ++made;
    return std::make_shared<ui::ViewController>(std::string());
  };
  LibraryScreens::setPage(StartViewController_IP::kPageSettings, page);
  // Pages 1, 2 and 9 have no screen: nothing is shown, Home is hidden, and the registered page is
  // not made.
  for (int index : {1, 2, 9}) {
    open(index);
    EXPECT_TRUE(screen->contentView()->subviews().empty()) << index;
    EXPECT_TRUE(screen->btnHome()->isHidden()) << index;
  }
  EXPECT_EQ(made, 0);
  // A page with no screen shows nothing; the registered one is made
  // (hidden) with the first page shown.
  for (int index : {3, 5}) {
    open(index);
    ASSERT_EQ(screen->contentView()->subviews().size(), 1u) << index;
    EXPECT_TRUE(screen->contentView()->subviews()[0]->isHidden()) << index;
    EXPECT_TRUE(screen->btnHome()->isHidden()) << index;
  }
  EXPECT_EQ(made, 2);
  // Opening the settings page itself makes it a third time and shows it, with its own title, the
  // Reset button on the right, no toolbar and no file list.
  open(StartViewController_IP::kPageSettings);
  EXPECT_EQ(made, 3);
  EXPECT_FALSE(screen->contentView()->subviews()[0]->isHidden());
  ASSERT_NE(screen->existingPage(StartViewController_IP::kPageSettings), nullptr);
  EXPECT_EQ(screen->navItem()->title(), "Settings");
  EXPECT_EQ(screen->navItem()->rightBarButtonItem().get(), screen->btnReset());
  EXPECT_TRUE(screen->toolBar()->isHidden());
  EXPECT_EQ(screen->existingList(), nullptr);
}

// On a 768 by 1024 pad window the closed sort panel is hidden, not just moved off screen, and the
// playlist slides in from the right.
TEST_F(LibraryScreenTest, OnAPadTheClosedSortPanelIsHiddenAndThePlaylistSlidesInAtTheRight) {
  base::Device::current().setKind(base::Device::Kind::Pad);
  window->setFrame({0, 0, 768, 1024});
  fs::create_directories(home.doc("Series"));
  for (const char* name : {"Big Buck Bunny.mp4", "concert.mkv", "lecture.avi", "song.mp3", "lecture.srt"})
    touch(name, 4096);
  open();
  EXPECT_EQ(screen->view()->bounds().size, (ui::Size{768, 1024}));
  EXPECT_TRUE(screen->sortView()->isHidden());
  keepPicture("library-pad-list");
  screen->btnOrderClick(nullptr);
  EXPECT_FALSE(screen->sortView()->isHidden());
  EXPECT_EQ(screen->sortView()->frame().x(), 0);
  keepPicture("library-pad-sort");
  screen->btnOrderClick(nullptr);
  // Hiding waits for the slide-out to finish, so the virtual clock is moved on first.
  driver.advance(0.4);  // the slide out
  EXPECT_TRUE(screen->sortView()->isHidden());

  addToPlaylist({"concert.mkv", "song.mp3"});
  screen->btnPlaylistClick(nullptr);
  // The 320-wide playlist panel opens against the right edge at x 448 and closes at x 768, just
  // past it.
  EXPECT_EQ(screen->playlistView()->frame().x(), 768 - 320);
  keepPicture("library-pad-playlist");
  screen->btnPlaylistClick(nullptr);
  EXPECT_EQ(screen->playlistView()->frame().x(), 768);
}

// The player screen's side of the subtitle picker.
struct PickRecorder : SubtitleFileParent {
  std::vector<std::string> chosen;
  int finished = 0;
  void setExternalSubtitle(const std::string& path) override { chosen.push_back(path); }
  void loadSubtitleFileFinished() override { ++finished; }
};

// A second library screen in load-file mode picks a subtitle file, and the main list then gets its
// folder and rows back.
TEST_F(LibraryScreenTest, ThePickerHandsOverAFileAndTheMainListTakesItsFolderBack) {
  fs::create_directories(home.doc("Movies"));
  touch("Movies/film.mp4");
  touch("film.srt");
  open();
  ASSERT_TRUE(tapRow(rowNamed("Movies")));
  ASSERT_EQ(rowNames(), std::vector<std::string>{"film.mp4"});

  PickRecorder player;
  auto picker = std::make_shared<StartViewController_IP>();
  // Load-file mode with a subtitle parent turns the screen into a picker: no toolbar, no Home
  // button and no right bar item.
  picker->setLoadFileMode(true);
  picker->setSubtitleParent(&player);
  picker->setCurViewIndex(0);
  screen->presentModalViewController_animated(picker, false);
  ASSERT_TRUE(picker->toolBar()->isHidden());
  EXPECT_TRUE(picker->btnHome()->isHidden());
  EXPECT_EQ(picker->navItem()->rightBarButtonItem(), nullptr);
  // The picker walks up to the home folder and picks the subtitle file.
  ASSERT_TRUE(driver.tap(picker->btnBackOrigin()));
  auto* pickList = picker->existingList();
  ASSERT_NE(pickList, nullptr);
  ASSERT_EQ(curDirectoryPath, home.documents());
  int row = -1;
  for (size_t i = 0; i < pickList->listItems().size(); ++i)
    if (pickList->listItems()[i]->itemName() == "film.srt") row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  // Selecting the subtitle row hands its full path to the parent, reports the pick as finished
  // once, and dismisses the picker.
  pickList->listDidSelectAtIndex(row);
  EXPECT_EQ(player.chosen, std::vector<std::string>{home.doc("film.srt")});
  EXPECT_EQ(player.finished, 1);
  EXPECT_EQ(screen->presentedViewController(), nullptr);

  // The main list shows its own folder again, and its rows are its own.
  EXPECT_EQ(curDirectoryPath, home.doc("Movies"));
  EXPECT_EQ(rowNames(), std::vector<std::string>{"film.mp4"});
  EXPECT_EQ(factory->mfDel(), list.get());
  ASSERT_TRUE(tapRow(0));
  EXPECT_EQ(playerItem(), "film.mp4");
}

// The file is made after the screen opened, so only the refresh can list it.
TEST_F(LibraryScreenTest, RefreshShowsTheBusyStateAndTheUpdateTime) {
  open();
  touch("late.mp4");
  EXPECT_TRUE(screen->loadingView()->isHidden());
  screen->btnRefreshClick(nullptr);
  EXPECT_EQ(rowNames(), std::vector<std::string>{"late.mp4"});
  // The refresh finishes at once, so the busy view is hidden again and Refresh is enabled when the
  // call returns.
  EXPECT_TRUE(screen->loadingView()->isHidden()) << "the rebuild ends the busy state";
  EXPECT_TRUE(screen->btnRefresh()->isEnabled());
  // The update label's text starts with "Updated: " and is fully shown once the clock has moved
  // on.
  driver.advance(1.2);
  EXPECT_EQ(screen->lbUpdate()->text().rfind("Updated: ", 0), 0u) << screen->lbUpdate()->text();
  EXPECT_EQ(screen->lbUpdate()->alpha(), 1);
  keepPicture("library-phone-list");
}

}  // namespace
