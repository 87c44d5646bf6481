// Alerts and action sheets: button numbering, answers through taps,
// text-input styles, queueing, and how they look.

#include <gtest/gtest.h>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"
#include "tests/platform/ui/ControllerTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

using namespace ui;
using uitest::CallLog;

// Logs every delegate call as a short string, so a test can check both the calls and their order
// through joined(). A click entry adds ":" and the first text field's text when the alert has one.
struct Answers : AlertViewDelegate, ActionSheetDelegate {
  CallLog log;
  void alertView_clickedButtonAtIndex(AlertView* a, int i) override {
    log.add("clicked" + std::to_string(i) + (a->textFieldAtIndex(0) ? ":" + a->textFieldAtIndex(0)->text() : ""));
  }
  void alertView_didDismissWithButtonIndex(AlertView*, int i) override { log.add("dismissed" + std::to_string(i)); }
  void actionSheet_clickedButtonAtIndex(ActionSheet* s, int i) override {
    log.add("sheet" + std::to_string(s->tag()) + ":" + std::to_string(i));
  }
  void actionSheet_didDismissWithButtonIndex(ActionSheet*, int i) override {
    log.add("sheetDismissed" + std::to_string(i));
  }
};

class AlertTest : public uitest::ControllerFixture {
 protected:
  Answers answers;
};

TEST_F(AlertTest, CancelIsIndexZeroAndTappingAButtonAnswersAndCloses) {
  auto alert = AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      "Delete?", "This cannot be undone.", &answers, std::string("No"), {"Yes", "Maybe"});
  // The cancel button plus two others make three. Cancel takes index 0 and the others follow from
  // 1, so "Maybe" is 2.
  EXPECT_EQ(alert->numberOfButtons(), 3);
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(2), "Maybe");
  alert->show();
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(AlertView::visibleAlert(), alert.get());
  // Tapping button 2 must report the click first and then the dismissal, both with the same index.
  ASSERT_TRUE(controllers.answerAlert(2));
  EXPECT_EQ(answers.log.joined(), "clicked2,dismissed2");
  EXPECT_FALSE(alert->isVisible());
  // Closing the alert also takes it out of any window.
  EXPECT_EQ(alert->window(), nullptr);
  // With no alert visible there is nothing to tap, so the call reports false.
  EXPECT_FALSE(controllers.answerAlert(0));  // nothing left to answer
}

TEST_F(AlertTest, AlertCoversTheScreenSoTapsBehindItAreBlocked) {
  // The button fills the whole 320 by 480 screen, so any tap behind the alert would land on it.
  auto behind = std::make_shared<Button>(Rect(0, 0, 320, 480));
  int taps = 0;
  behind->addTarget_action_forControlEvents(
      nullptr, [&](Control*, Event*) { ++taps; }, ControlEventTouchUpInside);
  window->addSubview(behind);
  // Without a cancel title, "OK" becomes index 0.
  auto alert = AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles("t", "", &answers,
                                                                                             std::nullopt, {"OK"});
  alert->show();
  // tap reports false when the alert in front stops the touch from reaching the button.
  EXPECT_FALSE(driver.tap(behind.get()));
  EXPECT_EQ(taps, 0);
  ASSERT_TRUE(controllers.answerAlert(0));
  // Once the alert is answered, the same tap gets through.
  EXPECT_TRUE(driver.tap(behind.get()));
  EXPECT_EQ(taps, 1);
}

// fields is how many text fields the style should offer, and secure is whether the first one hides
// what is typed.
struct InputCase {
  const char* name;
  AlertViewStyle style;
  int fields;
  bool secure;
};

class AlertInputTest : public AlertTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(AlertInputTest, TextStylesOfferTheirFieldsAndTypedTextReachesTheDelegate) {
  const auto& c = GetParam();
  auto alert = AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      "Password", "\n\n", &answers, std::string("TxtNo"), {"TxtYes"});
  alert->setAlertViewStyle(c.style);
  alert->show();
  // Asking for the index one past the last field must give null.
  EXPECT_EQ(alert->textFieldAtIndex(c.fields), nullptr);
  // The default style offers no field at all, so there is nothing to type into.
  if (c.fields == 0) {
    EXPECT_EQ(alert->textFieldAtIndex(0), nullptr);
    return;
  }
  TextField* field = alert->textFieldAtIndex(0);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->isSecureTextEntry(), c.secure);
  // Tapping the field makes it take the typed text. Answering with index 1 (TxtYes) must then log
  // that text next to the click.
  ASSERT_TRUE(driver.tap(field));
  driver.typeText("1234");
  ASSERT_TRUE(controllers.answerAlert(1));
  EXPECT_EQ(answers.log.joined(), "clicked1:1234,dismissed1");
  EXPECT_FALSE(field->isFirstResponder());  // the keyboard goes with the alert
}

// Each instance is named after its case's name, so a failure says which style broke.
INSTANTIATE_TEST_SUITE_P(Styles, AlertInputTest,
                         ::testing::Values(InputCase{"plainAlert", AlertViewStyle::Default, 0, false},
                                           InputCase{"secure", AlertViewStyle::SecureTextInput, 1, true},
                                           InputCase{"plain", AlertViewStyle::PlainTextInput, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlertTest, ViewsAddedToTheAlertSitInItsBox) {
  auto alert = AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      "File name", "\n\n", &answers, std::string("No"), {"Yes"});
  auto field = std::make_shared<TextField>(Rect(12, 50, 246, 25));
  field->setBackgroundColor(Color::whiteColor());
  alert->addSubview(field);
  alert->show();
  // Text set after show is still editable. The backspace below removes the last character, giving
  // old.mp.
  field->setText("old.mp4");
  ASSERT_TRUE(driver.tap(field.get()));
  driver.pressBackspace();
  EXPECT_EQ(field->text(), "old.mp");
  // The field's screen frame must be its 246 by 25 rect placed 12,50 from the box's top-left.
  // Intersecting with the shifted box only trims it where the box is smaller than that.
  const Rect box = alert->convertRect_toView(alert->bounds(), nullptr);
  EXPECT_EQ(field->convertRect_toView(field->bounds(), nullptr),
            box.offsetBy(12, 50).intersection(Rect(box.x() + 12, box.y() + 50, 246, 25)));
}

TEST_F(AlertTest, SecondAlertWaitsForTheFirst) {
  auto first = AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles("1", "", &answers,
                                                                                             std::nullopt, {"OK"});
  auto second = AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles("2", "", &answers,
                                                                                              std::nullopt, {"OK"});
  first->show();
  // Showing a second alert while one is up queues it instead of replacing the first.
  second->show();
  EXPECT_EQ(AlertView::visibleAlert(), first.get());
  EXPECT_FALSE(second->isVisible());
  // Answering the first alert brings up the queued one.
  controllers.answerAlert(0);
  EXPECT_EQ(AlertView::visibleAlert(), second.get());
  second->setTitle("2b");  // retitled while shown
  EXPECT_EQ(second->title(), "2b");
  controllers.answerAlert(0);
  // After both answers no alert is left visible.
  EXPECT_EQ(AlertView::visibleAlert(), nullptr);
}

TEST_F(AlertTest, SheetNumbersDestructiveFirstAndCancelLast) {
  auto toolbar = std::make_shared<Toolbar>(Rect(0, 436, 320, 44));
  window->addSubview(toolbar);
  auto sheet = ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
      "", &answers, std::string("MenuCancel"), std::string("MenuDelete"), {"Copy", "Move"});
  sheet->setTag(1);
  // The destructive button comes first at 0, the two others take 1 and 2, and cancel comes last at
  // 3.
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Copy");
  sheet->showFromToolbar(toolbar.get());
  EXPECT_EQ(ActionSheet::visibleSheet(), sheet.get());
  // The sheet sits on the bottom edge, the cancel button lowest.
  EXPECT_EQ(sheet->convertRect_toView(sheet->bounds(), nullptr).maxY(), 480);
  // Frames grow downward in y, so the cancel button sits below the last other button.
  EXPECT_GT(sheet->buttonAtIndex(3)->frame().y(), sheet->buttonAtIndex(2)->frame().y());
  // Index 0 is the destructive button; the log entry carries the sheet's tag, 1.
  ASSERT_TRUE(controllers.answerActionSheet(0));
  EXPECT_EQ(answers.log.joined(), "sheet1:0,sheetDismissed0");
  EXPECT_EQ(ActionSheet::visibleSheet(), nullptr);
}

TEST_F(AlertTest, SheetWithCustomViewsGrowsUpwardsAndClosesByCode) {
  auto host = std::make_shared<View>(Rect(0, 0, 320, 480));
  window->addSubview(host);
  auto sheet = ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
      "Select Encoding", &answers, std::nullopt, std::nullopt, {});
  sheet->setActionSheetStyle(ActionSheetStyle::BlackTranslucent);
  sheet->showInView(host.get());
  auto close = SegmentedControl::initWithItems({"Close"});
  close->setMomentary(true);
  close->setFrame({260, 7, 50, 30});
  close->setSegmentedControlStyle(SegmentedControlStyle::Bar);
  ActionSheet* raw = sheet.get();
  // The action holds the raw pointer; sheet keeps that pointer valid until the end of the test.
  close->addTarget_action_forControlEvents(
      nullptr, [raw](Control*, Event*) { raw->dismissWithClickedButtonIndex_animated(0, true); },
      ControlEventValueChanged);
  sheet->addSubview(close);
  // The sheet is made 485 tall, taller than the 480 screen. Its bottom stays on the screen edge,
  // so it grows upward past the top.
  sheet->setBounds({0, 0, 320, 485});
  const Rect onScreen = sheet->convertRect_toView(sheet->bounds(), nullptr);
  EXPECT_EQ(onScreen.maxY(), 480);
  EXPECT_EQ(onScreen.height(), 485);
  // Closing by code tells the delegate of the dismissal but not of a click.
  ASSERT_TRUE(driver.tap(close.get()));
  // Closing by code reports only the dismissal, with the index given to
  // dismissWithClickedButtonIndex_animated.
  EXPECT_EQ(answers.log.joined(), "sheetDismissed0");
  // A momentary control drops its selection right after the tap.
  EXPECT_EQ(close->selectedSegmentIndex(), SegmentedControl::kNoSegment);  // momentary
}

TEST_F(AlertTest, AlertAndSheetRenderCleanly) {
  window->setBackgroundColor(Color::whiteColor());
  auto alert = AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      "Remove file?", "The file will be deleted from the device.", &answers, std::string("Cancel"), {"Delete"});
  alert->show();
  // Rendering at scale 2 means every pixel coordinate below is twice the point coordinate.
  uitest::SurfacePtr s(Renderer::renderToSurface(*window, 2));
  const Rect box = alert->convertRect_toView(alert->bounds(), nullptr);
  // Dimmed screen around a dark raised box (the app's surface colour, not
  // a light-theme white one) with light title text.
  auto dim = uitest::pixelAt(s.get(), 10, 10);
  // On the white window the dim overlay has to leave a mid grey, between 120 and 180 red.
  EXPECT_LT(dim.r, 180);
  EXPECT_GT(dim.r, 120);
  // Samples 8 pixels in from the box's left edge at its vertical middle, clear of the text.
  auto inside = uitest::pixelAt(s.get(), static_cast<int>(2 * box.x() + 8), static_cast<int>(2 * box.midY()));
  EXPECT_TRUE(uitest::near(inside, {0x2c, 0x2c, 0x2e, 255}, 3)) << int(inside.r);
  // Some pixels must be inked in the box's top 20 points, where the title is drawn.
  EXPECT_GT(uitest::countInked(s.get(), static_cast<int>(2 * box.x()), static_cast<int>(2 * box.y()),
                               static_cast<int>(2 * box.maxX()), static_cast<int>(2 * box.y() + 40)),
            0);
  // Writes the picture out only when the variable names a folder to keep it in.
  if (const char* keep = std::getenv("PETREL_KEEP_PNG")) driver.writePNG(std::string(keep) + "/alert.png", 2);
  controllers.answerAlert(0);

  auto sheet = ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
      "", &answers, std::string("Cancel"), std::string("Delete"), {"Add to playlist"});
  sheet->showInView(window.get());
  uitest::SurfacePtr s2(Renderer::renderToSurface(*window, 2));
  // Button 0 is the destructive "Delete" button, and its face has to show the same dark surface
  // colour.
  Button* del = sheet->buttonAtIndex(0);
  const Rect d = del->convertRect_toView(del->bounds(), nullptr);
  auto face = uitest::pixelAt(s2.get(), static_cast<int>(2 * d.x() + 30), static_cast<int>(2 * d.y() + 6));
  EXPECT_TRUE(uitest::near(face, {0x2c, 0x2c, 0x2e, 255}, 3)) << int(face.r);
  if (const char* keep = std::getenv("PETREL_KEEP_PNG")) driver.writePNG(std::string(keep) + "/sheet.png", 2);
}

}  // namespace
