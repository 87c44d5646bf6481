// The settings page driven through a window: every row shows its stored
// setting and a tap changes it; the step slider, the "db" pair, the
// background-play warning, the reset, the folder password and the
// application passcode, and the rows that open other screens.

#include <gtest/gtest.h>

#include "app/PINViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/TextField.h"
#include "tests/app/SettingsPageFixture.h"

namespace {

using testsupport::SettingsPageTest;

// Drives the whole settings page through the fixture's window and test driver. It covers the row
// counts, the plain on/off rows, the seek-step slider, the paired image/speed rows, the
// background-play warning, the reset, the folder-password prompts, the passcode screen, the rate
// row and the layout on each device kind. Most checks read a setting back twice: once through
// DataHelper and once through home.reopenDefaults, a fresh read of the stored defaults, so a
// change held only in memory fails. Switch buttons are found by their strings-table key through
// switchFor, and their tag (1 on, 0 off) and son/soff image show their state. Alerts are compared
// as "title|message" strings built by shownAlert.
struct SwitchCase {
  // The row holding the switch. tapSwitch scrolls it to the middle before tapping.
  ui::IndexPath at;
  // The strings-table key, used both for the row's text and for the switchFor lookup.
  const char* key;
  // The name in the stored defaults, read back with boolForKey.
  const char* setting;
  // The DataHelper getter for the same flag.
  bool (*get)();
};
// The rows that store only their own flag.
const SwitchCase kPlainSwitches[] = {
    {{0, 0}, "TxtUseIpod", "useipod", DataHelper::useIpod},
    {{0, 1}, "TxtUseRemember", "remember", DataHelper::useRemember},
    {{0, 2}, "TxtUseConsecutive", "consecutive", DataHelper::useConsecutive},
    {{0, 3}, "TxtLockScreen", "lockscreen", DataHelper::useScreenLock},
    {{0, 5}, "TxtEnableShare", "share", DataHelper::useShare},
    {{1, 0}, "TxtUseGesture", "gesture", DataHelper::useGesture},
    {{2, 0}, "TxtUseSubtitle", "st", DataHelper::useSubtitle},
    {{4, 2}, "TxtUseBackup", "usebackup", DataHelper::useBackup},
};

TEST_F(SettingsPageTest, EveryRowShowsItsTextAndEveryPlainSwitchFlipsItsOwnSetting) {
  show();
  ui::TableView& table = *page->settingTable();
  ASSERT_EQ(table.numberOfSections(), 8);
  // Rows per section, in order: section 0 has 7 rows and section 4 has 3.
  const int counts[] = {7, 1, 2, 2, 3, 1, 1, 1};
  for (int s = 0; s < 8; ++s) EXPECT_EQ(table.numberOfRowsInSection(s), counts[s]) << s;

  for (const SwitchCase& c : kPlainSwitches) {
    SCOPED_TRACE(c.key);
    // Reads the state before the tap, so each case holds whichever way the flag starts.
    const bool before = c.get();
    scrollTo(c.at);
    ui::Button* button = page->switchFor(c.key);
    ASSERT_NE(button, nullptr);
    // Before the tap, the tag and the image must already match the stored flag.
    EXPECT_EQ(button->tag(), before ? 1 : 0);
    EXPECT_EQ(button->imageForState(ui::ControlStateNormal), ui::Image::imageNamed(before ? "son.png" : "soff.png"));
    // tapSwitch returns false if the button could not be found or reached.
    ASSERT_TRUE(tapSwitch(c.at, c.key));
    EXPECT_EQ(c.get(), !before);
    EXPECT_EQ(page->switchFor(c.key)->tag(), before ? 0 : 1);
    EXPECT_EQ(page->switchFor(c.key)->imageForState(ui::ControlStateNormal),
              ui::Image::imageNamed(before ? "soff.png" : "son.png"));
    // The row's text, from the strings table.
    ui::TableViewCell* cell = table.cellForRowAtIndexPath(c.at);
    ASSERT_NE(cell, nullptr);
    // The row text must match the localized string for the same key.
    EXPECT_EQ(cell->textLabel()->text(), base::Bundle::main().localizedString(c.key));
    // Another process sees the change: it was written at once.
    EXPECT_EQ(home.reopenDefaults()->boolForKey(c.setting), !before);
  }
  // None of the plain switches raises an alert.
  EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);
}

TEST_F(SettingsPageTest, StepSliderStoresTruncatedSecondsAndShowsThem) {
  show();
  struct Case {
    float value;
    int stored;
    const char* label;
  } cases[] = {
      {0.0f, 0, "0S"}, {0.1f, 30, "30S"}, {1.0f, 300, "300S"}, {0.09997f, 29, "29S"}, {0.5f, 150, "150S"},
  };
  ui::Slider& slider = *page->proStepValue();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    slider.setValue(c.value);
    // The value-changed event is sent explicitly, so the page's handler runs as it would after a
    // drag.
    slider.sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_EQ(DataHelper::getStepValue(), c.stored);
    EXPECT_EQ(page->lbStepValue()->text(), c.label);
  }
}

TEST_F(SettingsPageTest, StoredStepPlacesTheSliderAndLabel) {
  DataHelper::setStepValue(45);
  show();
  // 45 stored seconds place the slider at 45 / 300 = 0.15.
  EXPECT_FLOAT_EQ(page->proStepValue()->value(), 0.15f);
  EXPECT_EQ(page->lbStepValue()->text(), "45S");
  // Dragging the thumb to the far left stores 0.
  ui::Slider& slider = *page->proStepValue();
  // Only the tap on the slider is used here: it scrolls row 6 into view and checks that the slider
  // can be reached.
  ASSERT_TRUE(tapInRow({0, 6}, &slider));
  // Computes the thumb's rectangle so the drag starts on the thumb's centre.
  const ui::Rect thumb = slider.thumbRectForBounds_trackRect_value(
      slider.bounds(), slider.trackRectForBounds(slider.bounds()), slider.value());
  // Ends the drag at x = -50, left of the track, so the value must come out at 0.
  driver->dragInView(&slider, {thumb.midX(), thumb.midY()}, {-50, thumb.midY()});
  EXPECT_EQ(DataHelper::getStepValue(), 0);
  EXPECT_EQ(page->lbStepValue()->text(), "0S");
}

TEST_F(SettingsPageTest, ImageAndSpeedRowsAlwaysShowOppositeStatesAndEitherFlipsDb) {
  show();
  struct Step {
    const char* tapped;
    bool dbAfter;
  } steps[] = {
      {"TxtImageFirst", true},   // off → on
      {"TxtImageFirst", false},  // a tap on the row that is on turns it off
      {"TxtSpeedFirst", true},   // the speed row, while on, also flips the pair
      {"TxtSpeedFirst", false},
  };
  // The pair starts with db off, so the first tap on the image row turns it on.
  ASSERT_FALSE(DataHelper::useDeblock());
  for (const Step& s : steps) {
    SCOPED_TRACE(s.tapped);
    // Row 3,0 is the image row and row 3,1 is the speed row.
    ASSERT_TRUE(
        tapSwitch(std::string(s.tapped) == "TxtImageFirst" ? ui::IndexPath{3, 0} : ui::IndexPath{3, 1}, s.tapped));
    EXPECT_EQ(DataHelper::useDeblock(), s.dbAfter);
    // The image row's tag follows db, and the speed row's tag is always its inverse.
    EXPECT_EQ(page->switchFor("TxtImageFirst")->tag(), s.dbAfter ? 1 : 0);
    EXPECT_EQ(page->switchFor("TxtSpeedFirst")->tag(), s.dbAfter ? 0 : 1);
  }
}

TEST_F(SettingsPageTest, BackgroundPlayWarnsOnlyWhenTurnedOn) {
  show();
  // The alert as shownAlert builds it: the title "Info", a bar, then the localized message.
  const std::string warning = "Info|" + base::Bundle::main().localizedString("TxtBgPlayWarning");
  // Two rounds show that the warning comes back each time the switch is turned on.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(tapSwitch({0, 4}, "TxtBackgroundPlay"));
    EXPECT_TRUE(DataHelper::useBgPlay());
    EXPECT_EQ(shownAlert(), warning);
    // Button 0 dismisses the warning, and the flag stays on.
    ASSERT_TRUE(tapAlertButton(0));
    EXPECT_EQ(shownAlert(), "");
    ASSERT_TRUE(tapSwitch({0, 4}, "TxtBackgroundPlay"));
    EXPECT_FALSE(DataHelper::useBgPlay());
    EXPECT_EQ(shownAlert(), "") << "no warning when turned off";
  }
}

TEST_F(SettingsPageTest, ResetWritesItsFifteenKeysAndLeavesTheOthers) {
  // Every key away from what the reset writes, and the keys it must keep.
  base::UserDefaults& d = home.defaults();
  // These start at the opposite of what the reset writes, so each key that the reset rewrites is
  // seen to change.
  for (const char* key : {"useipod", "st", "retina", "gesture", "remember"}) d.setBool(key, false);
  for (const char* key : {"db", "usesleep", "pw", "consecutive", "lockscreen", "usebackup", "bgplay", "share"})
    d.setBool(key, true);
  // Non-default values that show whether the reset rewrote or kept each setting.
  DataHelper::setStepValue(120);
  DataHelper::setSleepValue(3600);
  DataHelper::setUseAppPassword(true);
  DataHelper::setAppCode("1234");
  DataHelper::setNewPassword("secret");
  DataHelper::setBgIndex(5);
  DataHelper::setSortType(2);
  DataHelper::setUseBgTask(true);
  DataHelper::setFontSize(25);
  show();

  // Cancel changes nothing.
  page->resetConfig();
  // resetConfig asks through an action sheet: button 1 is Cancel and button 0 is Reset.
  ASSERT_NE(ui::ActionSheet::visibleSheet(), nullptr);
  ASSERT_EQ(ui::ActionSheet::visibleSheet()->buttonTitleAtIndex(1), base::Bundle::main().localizedString("MenuCancel"));
  ASSERT_TRUE(driver->tap(ui::ActionSheet::visibleSheet()->buttonAtIndex(1)));
  EXPECT_EQ(DataHelper::getStepValue(), 120);
  EXPECT_TRUE(DataHelper::useBgPlay());

  page->resetConfig();
  ASSERT_EQ(ui::ActionSheet::visibleSheet()->buttonTitleAtIndex(0), base::Bundle::main().localizedString("BtnReset"));
  ASSERT_TRUE(driver->tap(ui::ActionSheet::visibleSheet()->buttonAtIndex(0)));
  // Runs the work queued by the Reset tap before anything is read back.
  driver->runPending();

  const auto stored = home.reopenDefaults();
  struct Expect {
    const char* key;
    bool value;
  } flags[] = {{"useipod", true},      {"st", true},          {"retina", true},     {"db", false},
               {"usesleep", false},    {"gesture", true},     {"pw", false},        {"remember", true},
               {"consecutive", false}, {"lockscreen", false}, {"usebackup", false}, {"bgplay", false},
               {"share", false}};
  for (const Expect& e : flags) EXPECT_EQ(stored->boolForKey(e.key), e.value) << e.key;
  // After the reset, the step is 30 seconds and the sleep length is 600 seconds.
  EXPECT_EQ(DataHelper::getStepValue(), 30);
  EXPECT_EQ(DataHelper::getSleepValue(), 600);
  // Kept.
  EXPECT_TRUE(DataHelper::useAppPassword());
  EXPECT_TRUE(DataHelper::verifyAppCode("1234"));
  EXPECT_TRUE(DataHelper::verifyPassword("secret"));
  EXPECT_EQ(DataHelper::getBgIndex(), 5);
  EXPECT_EQ(DataHelper::getSortType(), 2);
  EXPECT_TRUE(DataHelper::useBgTask());
  EXPECT_EQ(DataHelper::getFontSize(), 25);
  // The page shows the reset values.
  EXPECT_EQ(page->lbStepValue()->text(), "30S");
  // The page redraws from the reset values without being shown again.
  EXPECT_EQ(page->switchFor("TxtUseIpod")->tag(), 1);
  EXPECT_EQ(page->switchFor("TxtBackgroundPlay")->tag(), 0);
}

// The folder password: typed twice into secure prompts, stored as a hash.
class FolderPasswordTest : public SettingsPageTest {
 protected:
  // Expects a secure, focused text field on the visible alert, types the text through the driver,
  // then taps the button at the given index. In these tests 0 cancels and 1 confirms.
  void enter(const std::string& text, int button) {
    ui::AlertView* alert = ui::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    ui::TextField* field = alert->textFieldAtIndex(0);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_TRUE(field->isFirstResponder());
    driver->typeText(text);
    ASSERT_TRUE(tapAlertButton(button));
  }
  // The prompt's title, or an empty string when no alert is up.
  std::string prompt() const {
    ui::AlertView* alert = ui::AlertView::visibleAlert();
    return alert ? alert->title() : std::string();
  }
  std::string text(const char* key) const { return base::Bundle::main().localizedString(key); }
};

TEST_F(FolderPasswordTest, CancellingTheFirstPromptLeavesItOff) {
  show();
  ASSERT_TRUE(tapSwitch({4, 0}, "TxtFolderPassword"));
  EXPECT_EQ(prompt(), text("TxtInputPassword1"));
  // Text typed and then cancelled is not kept, and the switch stays at 0.
  enter("abc", 0);
  EXPECT_FALSE(DataHelper::usePassword());
  EXPECT_EQ(page->switchFor("TxtFolderPassword")->tag(), 0);
  // A full second passes with no second prompt and no message.
  driver->advance(1);
  EXPECT_EQ(shownAlert(), "");
}

TEST_F(FolderPasswordTest, TwoEqualEntriesStoreTheHashAndTurnItOn) {
  show();
  ASSERT_TRUE(tapSwitch({4, 0}, "TxtFolderPassword"));
  // Not on while the entry is under way.
  EXPECT_FALSE(DataHelper::usePassword());
  enter("open sesame", 1);
  // The first prompt closes before the second one appears.
  EXPECT_EQ(shownAlert(), "");
  // The second prompt comes up after a delay, which half a second on the virtual clock covers.
  driver->advance(0.5);
  EXPECT_EQ(prompt(), text("TxtInputPassword2"));
  enter("open sesame", 1);
  EXPECT_TRUE(DataHelper::usePassword());
  EXPECT_EQ(page->switchFor("TxtFolderPassword")->tag(), 1);
  EXPECT_TRUE(DataHelper::verifyPassword("open sesame"));
  // Searches the stored string for the typed text, which must not occur in it.
  EXPECT_EQ(home.reopenDefaults()->stringForKey("password").value_or("").find("open sesame"), std::string::npos)
      << "never stored in the clear";

  // Turning it off empties it.
  ASSERT_TRUE(tapSwitch({4, 0}, "TxtFolderPassword"));
  EXPECT_FALSE(DataHelper::usePassword());
  // value_or("?") tells a missing key from an empty one, so the key must be there and empty.
  EXPECT_EQ(home.reopenDefaults()->stringForKey("password").value_or("?"), "");
  EXPECT_EQ(shownAlert(), "");
}

TEST_F(FolderPasswordTest, DifferentEntriesAreToldAndLeaveItOff) {
  // A password stored beforehand, which a mismatch must leave usable.
  DataHelper::setNewPassword("before");
  show();
  ASSERT_TRUE(tapSwitch({4, 0}, "TxtFolderPassword"));
  enter("one", 1);
  driver->advance(0.5);
  enter("two", 1);
  // The mismatch message comes with an empty title.
  EXPECT_EQ(shownAlert(), "|" + text("TxtPasswordNotMatch"));
  EXPECT_FALSE(DataHelper::usePassword());
  EXPECT_TRUE(DataHelper::verifyPassword("before")) << "unchanged";
  ASSERT_TRUE(tapAlertButton(0));
  EXPECT_EQ(shownAlert(), "");
}

TEST_F(FolderPasswordTest, AnEmptyFirstEntryAsksForTheFirstEntryAgain) {
  show();
  ASSERT_TRUE(tapSwitch({4, 0}, "TxtFolderPassword"));
  // Confirming an empty entry leads back to the first prompt, not the second.
  enter("", 1);
  driver->advance(0.5);
  EXPECT_EQ(prompt(), text("TxtInputPassword1"));
  EXPECT_FALSE(DataHelper::usePassword());
}

TEST_F(SettingsPageTest, AppPasscodeIsSetAndClearedOnlyThroughThePasscodeScreen) {
  show();
  // Returns null unless a navigation controller is presented with a PINViewController on top.
  auto pinOnTop = [&]() -> PINViewController* {
    // Presented over the host's navigation controller, the outermost one.
    auto* presented = nav->presentedViewController();
    auto* pinNav = dynamic_cast<ui::NavigationController*>(presented);
    return pinNav ? dynamic_cast<PINViewController*>(pinNav->topViewController()) : nullptr;
  };
  ASSERT_TRUE(tapSwitch({4, 1}, "TxtAppPassword"));
  PINViewController* pin = pinOnTop();
  ASSERT_NE(pin, nullptr);
  // Mode 0 when turning the passcode on, and mode 1 when turning it off.
  EXPECT_EQ(pin->mode(), 0);
  EXPECT_FALSE(DataHelper::useAppPassword()) << "nothing changes before the screen completes";
  driver->typeText("1234");
  driver->advance(0.5);
  // After the first entry the passcode is still off, because the code must be typed a second time.
  EXPECT_FALSE(DataHelper::useAppPassword());
  driver->typeText("1234");
  driver->advance(1);
  EXPECT_TRUE(DataHelper::useAppPassword());
  EXPECT_TRUE(DataHelper::verifyAppCode("1234"));
  EXPECT_EQ(page->switchFor("TxtAppPassword")->tag(), 1);
  // Completing the screen dismisses it.
  EXPECT_EQ(nav->presentedViewController(), nullptr);

  // Turning it off asks for the code: a wrong one changes nothing.
  ASSERT_TRUE(tapSwitch({4, 1}, "TxtAppPassword"));
  pin = pinOnTop();
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->mode(), 1);
  // A wrong code leaves the passcode on.
  driver->typeText("9999");
  driver->advance(1);
  EXPECT_TRUE(DataHelper::useAppPassword());
  driver->typeText("1234");
  driver->advance(1);
  EXPECT_FALSE(DataHelper::useAppPassword());
  // Turning it off empties the stored code rather than removing the key.
  EXPECT_EQ(home.reopenDefaults()->stringForKey("appcode").value_or("?"), "");
  EXPECT_EQ(page->switchFor("TxtAppPassword")->tag(), 0);
}

TEST_F(SettingsPageTest, RateRowOpensTheStorePageThroughTheUrlOpener) {
  std::vector<std::string> opened;
  // Records each URL instead of opening it and reports success.
  ui::Application::sharedApplication().setURLOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  show();
  ASSERT_TRUE(tapInRow({7, 0}));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], SettingViewController::storePageAddress());
  // rfind with position 0 only matches at the start, so this is a prefix check.
  EXPECT_EQ(opened[0].rfind("appstream://", 0), 0u);
  // Sets an empty opener back so later tests do not write to this test's vector.
  ui::Application::sharedApplication().setURLOpener({});
}

TEST_F(SettingsPageTest, PageLooksRightOnBothDevices) {
  for (const auto& device : testsupport::kDeviceScreens) {
    SCOPED_TRACE(device.name);
    // Background play is on for both devices, so the two screenshots show the same states.
    DataHelper::setUseBgPlay(true);
    show(device);
    // The buttons sit where the device kind puts them, inside the page.
    ui::Button* button = page->switchFor("TxtUseIpod");
    // The buttons sit 250 points from the right edge on a pad and 130 on a phone.
    const double expectedX = device.frame.width() - (device.kind == base::Device::Kind::Pad ? 250 : 130);
    EXPECT_EQ(button->frame().x(), expectedX);
    // The row text ends before its button.
    ui::TableViewCell* cell = page->settingTable()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_LE(cell->textLabel()->frame().maxX(), button->frame().x());
    keep(std::string("settings-") + device.name);
    page->settingTable()->scrollToRowAtIndexPath_atScrollPosition_animated({7, 0}, ui::TableViewScrollPosition::Bottom,
                                                                           false);
    keep(std::string("settings-end-") + device.name);
    // Clears the root so the next device starts from an empty window.
    ui::ViewController::setRootViewController(*window, nullptr);
  }
}

// The see-through section headers never lie over a row, however far the
// list is scrolled; every row opening another screen shows the arrow; the
// seek step's text stays on one line next to its value.
TEST_F(SettingsPageTest, HeadersNeverCoverRowsAndRowsReadWholeOnBothDevices) {
  for (const auto& device : testsupport::kDeviceScreens) {
    SCOPED_TRACE(device.name);
    show(device);
    ui::TableView* table = page->settingTable().get();
    // Offsets that put the list at different scroll positions.
    for (double offset : {15.0, 60.0, 200.0, 333.0}) {
      SCOPED_TRACE(offset);
      table->setContentOffset({0, offset});
      table->layoutIfNeeded();
      for (int s = 0; s < SettingViewController::kSections; ++s) {
        ui::View* header = table->headerViewForSection(s);
        if (!header) continue;
        for (ui::TableViewCell* cell : table->visibleCells()) {
          const ui::Rect h = header->frame(), c = cell->frame();
          // Two spans overlap exactly when each starts before the other ends, so a header that
          // only touches a row passes.
          EXPECT_FALSE(h.y() < c.maxY() && c.y() < h.maxY()) << "header " << s << " over a row at " << c.y();
        }
      }
    }
    // Rows that open another screen, each expected to show the disclosure arrow.
    for (ui::IndexPath ip : {ui::IndexPath{2, 1}, ui::IndexPath{5, 0}, ui::IndexPath{6, 0}}) {
      page->settingTable()->scrollToRowAtIndexPath_atScrollPosition_animated(ip, ui::TableViewScrollPosition::Middle,
                                                                             false);
      ui::TableViewCell* cell = page->settingTable()->cellForRowAtIndexPath(ip);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator) << ip.section;
    }
    page->settingTable()->scrollToRowAtIndexPath_atScrollPosition_animated({0, 6}, ui::TableViewScrollPosition::Middle,
                                                                           false);
    ui::TableViewCell* step = page->settingTable()->cellForRowAtIndexPath({0, 6});
    ASSERT_NE(step, nullptr);
    step->layoutIfNeeded();
    const ui::Label* text = step->textLabel();
    EXPECT_EQ(text->text(), "Seek step");
    // The label must be at least as wide as its text measured on a single line.
    EXPECT_GE(text->frame().width(), ui::sizeWithFont(text->text(), text->font()).width);
    // The value ("30S") ends before its slider starts.
    const ui::Label* value = nullptr;
    for (const auto& sub : step->contentView()->subviews())
      if (auto* label = dynamic_cast<const ui::Label*>(sub.get()); label && label != text) value = label;
    ASSERT_NE(value, nullptr);
    const double inkWidth = ui::sizeWithFont(value->text(), value->font()).width;
    // Right-aligned text ends at the frame's right edge. Otherwise it ends at the frame's x plus
    // the width of the text.
    const double inkEnd =
        value->textAlignment() == ui::TextAlignment::Right ? value->frame().maxX() : value->frame().x() + inkWidth;
    double sliderX = 1e9;
    for (const auto& sub : step->contentView()->subviews())
      if (dynamic_cast<const ui::Slider*>(sub.get())) sliderX = sub->frame().x();
    EXPECT_LE(inkEnd, sliderX);
    // Clears the root before the next device is shown.
    ui::ViewController::setRootViewController(*window, nullptr);
  }
}

}  // namespace
