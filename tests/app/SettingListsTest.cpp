// The background and sleep-timer lists over the settings page: opened by
// their rows, what a choice stores and applies, and how they close.

#include <gtest/gtest.h>

#include "app/BgListController.h"
#include "app/SleepSettingController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/app/SettingsPageFixture.h"

namespace {

using testsupport::SettingsPageTest;

// Drives the background and sleep-timer lists that the settings page opens from sections 5 and 6,
// using the SettingsPageTest fixture's window, test driver and virtual-clock run loop. A test
// shows the page, taps a row, and advances the clock through the fade so the list is laid out
// before it is read. The tests then check what a choice writes, both through DataHelper and
// through a fresh read of the stored defaults, and which row carries the checkmark. Closing goes
// through the page's selectBgFinished or setSleepFinished, or through the list's own return
// action, and the clock is advanced again so the fade-out ends.
TEST_F(SettingsPageTest, ListsFadeInFromTheirRowsAndTheHostBackClosesThem) {
  show(testsupport::kDeviceScreens[1]);  // a pad: the host's Back button is asked for
  EXPECT_FALSE(page->showsBgList());
  EXPECT_FALSE(page->showsSleepList());
  // Section 5 is the background row. tapInRow scrolls the row to the middle, taps the cell, runs
  // pending work, and returns false if no cell was found.
  ASSERT_TRUE(tapInRow({5, 0}));
  EXPECT_TRUE(page->showsBgList());
  // backShown records every showBackBtn call in order, so a repeated or extra call would make the
  // vector longer than one entry.
  EXPECT_EQ(host->backShown, std::vector<bool>{true});
  page->selectBgFinished();
  // The check is made only after the virtual clock has passed the closing fade.
  driver->advance(0.6);
  EXPECT_FALSE(page->showsBgList());

  ASSERT_TRUE(tapInRow({6, 0}));
  EXPECT_TRUE(page->showsSleepList());
  // Opening the sleep list must not bring the background list back.
  EXPECT_FALSE(page->showsBgList());
  page->setSleepFinished();
  driver->advance(0.6);
  EXPECT_FALSE(page->showsSleepList());
  // A closed list takes no touches: the page's rows are reached again.
  ASSERT_TRUE(tapInRow({6, 0}));
  EXPECT_TRUE(page->showsSleepList());
}

TEST_F(SettingsPageTest, BackgroundRowThreeIsStoredAndShownAtOnceAndTheListStaysOpen) {
  show();
  ASSERT_TRUE(tapInRow({5, 0}));
  // Advances through the fade-in so the list's table is laid out before its rows are read.
  driver->advance(0.6);
  BgListController& list = *page->bgListSelector();
  // An empty string means the list laid itself out. Any other text fails the test and is printed
  // by the assertion.
  ASSERT_EQ(list.layoutError(), "");
  ui::TableView& table = *list.bgTable();
  // Seven backgrounds, as rows 0 to 6.
  ASSERT_EQ(table.numberOfRowsInSection(0), 7);
  // The scroll is not animated, so after the layout pass the row is on screen and
  // cellForRowAtIndexPath can return its cell.
  table.scrollToRowAtIndexPath_atScrollPosition_animated({0, 3}, ui::TableViewScrollPosition::Middle, false);
  window->layoutIfNeeded();
  ui::TableViewCell* row = table.cellForRowAtIndexPath({0, 3});
  ASSERT_NE(row, nullptr);
  // The number label counts from 1, so row 3 reads "4".
  EXPECT_EQ(static_cast<ui::Label*>(row->viewWithTag(BgListController::kNumberTag))->text(), "4");
  keep("settings-bglist-phone");
  ASSERT_TRUE(driver->tap(row));
  driver->runPending();

  // Row 3 maps to Background3.png, the same index that the setting stores.
  const auto picture = ui::Image::imageNamed("Background3.png");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(DataHelper::getBgIndex(), 3);
  EXPECT_EQ(home.reopenDefaults()->integerForKey("bgindex"), 3);
  EXPECT_EQ(phone.appBg(), picture) << "the application's background changes at once";
  EXPECT_EQ(list.viewBg()->image(), picture);
  // The picture in use is the one marked, and only it.
  for (int r = 0; r < 7; ++r) {
    table.scrollToRowAtIndexPath_atScrollPosition_animated({0, r}, ui::TableViewScrollPosition::Middle, false);
    ui::TableViewCell* cell = table.cellForRowAtIndexPath({0, r});
    ASSERT_NE(cell, nullptr);
    // Compares two booleans, so a missing mark on row 3 and a stray mark on any other row both
    // fail, with the row printed.
    EXPECT_EQ(cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark, r == 3) << r;
  }
  // Choosing a background does not close the list.
  EXPECT_TRUE(page->showsBgList());
  // The list's return action closes it through the page.
  list.btnReturnClick(nullptr);
  driver->advance(0.6);
  EXPECT_FALSE(page->showsBgList());
}

TEST_F(SettingsPageTest, SixtyMinutesStoresThreeThousandSixHundredAndClosesTheSleepList) {
  // Turns the switch on first, so the later check shows that picking a length does not turn it
  // off.
  DataHelper::setUseSleep(true);
  show();
  ASSERT_TRUE(tapInRow({6, 0}));
  driver->advance(0.6);
  SleepSettingController& list = *page->sleepSetting();
  ASSERT_EQ(list.layoutError(), "");
  ui::TableView& table = *list.sleepTable();
  // Section 0 holds the on/off row and section 1 holds the lengths.
  ASSERT_EQ(table.numberOfSections(), 2);
  ASSERT_EQ(table.numberOfRowsInSection(1), 5);
  const char* texts[] = {"10 mins", "20 mins", "30 mins", "60 mins", "90 mins"};
  for (int r = 0; r < 5; ++r) {
    ui::TableViewCell* cell = table.cellForRowAtIndexPath({1, r});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(static_cast<ui::Label*>(cell->viewWithTag(SleepSettingController::kLabelTag))->text(), texts[r]);
  }
  keep("settings-sleeplist-phone");
  // Row 3 is "60 mins", and 60 × 60 = 3600 seconds is what gets stored.
  ASSERT_TRUE(driver->tap(table.cellForRowAtIndexPath({1, 3})));
  // Lets the closing fade finish, because choosing a length closes the list.
  driver->advance(0.6);
  EXPECT_EQ(DataHelper::getSleepValue(), 3600);
  EXPECT_TRUE(DataHelper::useSleep()) << "the length leaves the switch alone";
  EXPECT_FALSE(page->showsSleepList());
  // Opened again, the list marks the length in use, and only it.
  for (int r = 0; r < 5; ++r) {
    ui::TableViewCell* cell = table.cellForRowAtIndexPath({1, r});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark, r == 3) << r;
  }
  // The switch row in section 0 is never marked.
  EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->accessoryType(), ui::TableViewCellAccessoryType::None);
}

TEST_F(SettingsPageTest, SleepSwitchTappedTwiceLeavesItAsItWasAndTheListOpen) {
  show();
  ASSERT_TRUE(tapInRow({6, 0}));
  driver->advance(0.6);
  SleepSettingController& list = *page->sleepSetting();
  // Starts from whatever is stored, so the test holds for either starting state.
  const bool before = DataHelper::useSleep();
  ASSERT_TRUE(driver->tap(list.switchSleep().get()));
  EXPECT_EQ(DataHelper::useSleep(), !before);
  // The tag mirrors the flag: 1 for on, 0 for off.
  EXPECT_EQ(list.switchSleep()->tag(), before ? 0 : 1);
  ASSERT_TRUE(driver->tap(list.switchSleep().get()));
  EXPECT_EQ(DataHelper::useSleep(), before);
  EXPECT_EQ(list.switchSleep()->imageForState(ui::ControlStateNormal),
            ui::Image::imageNamed(before ? "son.png" : "soff.png"));
  // Switch taps do not close the list.
  EXPECT_TRUE(page->showsSleepList());
  // A tap on the switch's row itself stores nothing.
  driver->tapAt(ui::TestDriver::visibleCentre(
      list.sleepTable()->cellForRowAtIndexPath({0, 0})->viewWithTag(SleepSettingController::kLabelTag)));
  EXPECT_EQ(DataHelper::useSleep(), before);
  // 600 seconds is the fresh stored length, the same value a reset writes ("10 mins").
  EXPECT_EQ(DataHelper::getSleepValue(), 600);
}

TEST_F(SettingsPageTest, ListsLookRightOnAPad) {
  show(testsupport::kDeviceScreens[1]);
  ASSERT_TRUE(tapInRow({5, 0}));
  driver->advance(0.6);
  keep("settings-bglist-pad");
  // Closes the background list without advancing the clock, just before the sleep row is tapped.
  page->selectBgFinished();
  ASSERT_TRUE(tapInRow({6, 0}));
  driver->advance(0.6);
  // On a pad the switch has its fixed place.
  EXPECT_EQ(page->sleepSetting()->switchSleep()->frame().x(), 350);
  keep("settings-sleeplist-pad");
}

}  // namespace
