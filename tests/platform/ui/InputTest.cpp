// Sliders, text fields, touches in plain views and gesture recognisers,
// driven through a window as a user would.

#include <gtest/gtest.h>

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/SelfTestTree.h"
#include "platform/ui/Slider.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ui;

// Members initialise in declaration order, so the virtual-clock loop exists before the driver,
// which is given its address, and becomes the main loop in the constructor body.
class InputFixture : public ::testing::Test {
 protected:
  InputFixture() { loop.makeMain(); }
  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  TestDriver driver{*window, &loop};
};

// In the self-test tree, tag 1 is a label, taps on tag 2 update that label's text, and tag 4 takes
// typed text.
TEST_F(InputFixture, DriverWorksTheSelfTestTreeLikeAUser) {
  window->addSubview(SelfTestTree::build({320, 480}));
  auto* label = dynamic_cast<Label*>(driver.viewWithTag(1));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(driver.findView<Label>(), label);  // the first label in drawing order
  EXPECT_TRUE(driver.tap(driver.viewWithTag(2)));
  EXPECT_TRUE(driver.tap(driver.viewWithTag(2)));
  EXPECT_EQ(label->text(), "Taps: 2");
  EXPECT_FALSE(driver.tap(label));  // a label takes no touches: the tap lands on its parent

  auto* slider = driver.findView<Slider>();
  ASSERT_NE(slider, nullptr);
  const float before = slider->value();
  // The drag starts at the centre of the thumb for the slider's present value, since only a drag
  // that begins on the thumb moves it.
  const Rect thumb = slider->thumbRectForBounds_trackRect_value(slider->bounds(),
                                                                slider->trackRectForBounds(slider->bounds()), before);
  driver.dragInView(slider, {thumb.midX(), thumb.midY()}, {thumb.midX() + 50, thumb.midY()});
  EXPECT_GT(slider->value(), before);

  driver.tap(driver.viewWithTag(4));
  driver.typeText("abc");
  EXPECT_EQ(driver.findView<TextField>()->text(), "abc");
  testsupport::TempDir dir;
  // The driver can also render the whole window to a PNG file, here at scale 2.
  EXPECT_TRUE(driver.writePNG(dir.file("tree.png"), 2));
}

// --- slider ---

class SliderFixture : public InputFixture {
 protected:
  SliderFixture() {
    slider->setFrame(Rect(10, 100, 223, 23));  // thumb 23 wide: 200 points of travel
    window->addSubview(slider);
    slider->addTarget_action_forControlEvents(
        this,
        [this](Control* c, Event*) {
          values.push_back(static_cast<Slider*>(c)->value());
          // Stays true only if the slider was highlighted during every ValueChanged.
          highlightedWhileChanging = highlightedWhileChanging && c->isHighlighted();
        },
        ControlEventValueChanged);
  }
  Point thumbCentre() const {
    const Rect b = slider->bounds();
    return slider->thumbRectForBounds_trackRect_value(b, slider->trackRectForBounds(b), slider->value()).origin;
  }
  std::shared_ptr<Slider> slider = std::make_shared<Slider>();
  std::vector<float> values;
  bool highlightedWhileChanging = true;
};

TEST_F(SliderFixture, ValueIsClampedToTheRange) {
  slider->setMinimumValue(0.3f);
  slider->setMaximumValue(4.0f);
  const std::pair<float, float> cases[] = {{1.0f, 1.0f}, {-5.0f, 0.3f}, {9.0f, 4.0f}, {4.0f, 4.0f}};
  for (auto [in, out] : cases) {
    slider->setValue(in);
    EXPECT_FLOAT_EQ(slider->value(), out) << in;
  }
  EXPECT_TRUE(values.empty());  // setting by code sends nothing
}

TEST_F(SliderFixture, DraggingTheThumbMovesTheValueContinuously) {
  // x 10 + 11.5 is the thumb centre at value 0 (frame x plus half the 23-point thumb), and y 111.5
  // is the slider's middle; 100 of the 200 points of travel gives 0.5, and the drag's four steps
  // give four ValueChanged events.
  const Point from{10 + 11.5, 111.5};
  driver.drag(from, {from.x + 100, from.y}, 4);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_NEAR(values.back(), 0.5f, 0.01f);
  EXPECT_TRUE(highlightedWhileChanging);
  EXPECT_FALSE(slider->isHighlighted());
  // Past the end it stops at the maximum.
  driver.drag({from.x + 100, from.y}, {from.x + 400, from.y + 30}, 3);
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
}

TEST_F(SliderFixture, NotContinuousSendsOnceAtTheEndAndTrackTapsDoNothing) {
  slider->setContinuous(false);
  // Not continuous: five moves, but a single ValueChanged when the touch ends.
  driver.drag({21.5, 111.5}, {121.5, 111.5}, 5);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_NEAR(values[0], 0.5f, 0.01f);
  values.clear();
  // At 0.5 the thumb spans x 110 to 133 in the window, so x 220 is on the track to its right.
  driver.drag({220, 111.5}, {230, 111.5}, 2);  // starts on the track, not the thumb
  EXPECT_TRUE(values.empty());
  EXPECT_NEAR(slider->value(), 0.5f, 0.01f);
}

TEST_F(SliderFixture, TurnedUprightTheSliderFollowsVerticalDrags) {
  slider->setTransform(AffineTransform::rotation(-M_PI / 2));
  slider->setFrame(Rect(8, 0, 23, 223));
  slider->setValue(0);
  // Value 0 sits at the bottom once turned by -90 degrees.
  const Point bottom = slider->convertPoint_toView({11.5, 11.5}, nullptr);
  EXPECT_NEAR(bottom.y, 223 - 11.5, 1e-6);
  // Dragging up the full 200 points of travel takes the value to its maximum of 1.
  driver.drag(bottom, {bottom.x, bottom.y - 200}, 4);
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
}

// --- text field ---

class RecordingDelegate : public TextFieldDelegate {
 public:
  // Logs each delegate call in order; allowBegin and allowEnd set the answers to the should-begin
  // and should-end questions.
  bool textFieldShouldBeginEditing(TextField*) override {
    calls.push_back("shouldBegin");
    return allowBegin;
  }
  void textFieldDidBeginEditing(TextField*) override { calls.push_back("didBegin"); }
  bool textFieldShouldEndEditing(TextField*) override {
    calls.push_back("shouldEnd");
    return allowEnd;
  }
  void textFieldDidEndEditing(TextField*) override { calls.push_back("didEnd"); }
  bool textField_shouldChangeCharactersInRange_replacementString(TextField* f, TextRange r,
                                                                 const std::string& s) override {
    ranges.push_back(r);
    // Allows an edit only if the resulting UTF-16 length fits maxLength, e.g. text "1234", range
    // {4, 0} and "5" gives 4 - 0 + 1 = 5, which is over 4 and so refused.
    return TextField::utf16Length(f->text()) - r.length + TextField::utf16Length(s) <= maxLength;
  }
  bool textFieldShouldReturn(TextField* f) override {
    calls.push_back("shouldReturn");
    // Resigning here is what leads to shouldEnd and, when that allows it, didEnd.
    f->resignFirstResponder();
    return false;
  }
  std::vector<std::string> calls;
  std::vector<TextRange> ranges;
  bool allowBegin = true, allowEnd = true;
  size_t maxLength = 4;
};

class TextFieldFixture : public InputFixture {
 protected:
  TextFieldFixture() {
    field->setFrame(Rect(10, 10, 100, 31));
    field->setDelegate(&delegate);
    window->addSubview(field);
    // Records the field's text each time the change notification is posted, but only when the
    // notification's object is a TextField pointer.
    observer = base::NotificationCenter::defaultCenter().addObserver(this, TextField::kTextDidChangeNotification,
                                                                     [this](const base::Notification& n) {
                                                                       if (auto* const* f = n.objectAs<TextField*>())
                                                                         changes.push_back((*f)->text());
                                                                     });
  }
  // Removes the observer, because its lambda refers to this fixture.
  ~TextFieldFixture() override { base::NotificationCenter::defaultCenter().removeObserver(observer); }
  std::shared_ptr<TextField> field = std::make_shared<TextField>();
  RecordingDelegate delegate;
  std::vector<std::string> changes;
  base::NotificationCenter::ObserverId observer;
};

TEST_F(TextFieldFixture, TapBeginsEditingAndTypingAsksTheDelegateForEachKey) {
  driver.tap(field.get());
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"shouldBegin", "didBegin"}));
  driver.typeText("12345");  // the delegate refuses the fifth
  EXPECT_EQ(field->text(), "1234");
  EXPECT_EQ(changes, (std::vector<std::string>{"1", "12", "123", "1234"}));
  ASSERT_EQ(delegate.ranges.size(), 5u);
  // The fifth key is asked about as an insertion of zero length at offset 4, the end of "1234".
  EXPECT_EQ(delegate.ranges[4], (TextRange{4, 0}));
  driver.pressBackspace();
  // Backspace asks to replace the one unit at offset 3 with nothing.
  EXPECT_EQ(delegate.ranges.back(), (TextRange{3, 1}));
  EXPECT_EQ(field->text(), "123");
  // Text set by code is not a user edit.
  field->setText("99");
  // Five changes: four from typing and one from the backspace; setText adds none.
  EXPECT_EQ(changes.size(), 5u);
}

TEST_F(TextFieldFixture, RangesCountUtf16UnitsAndBackspaceTakesWholeCharacters) {
  delegate.maxLength = 100;
  field->becomeFirstResponder();
  // é is one UTF-16 unit, so the emoji is inserted at offset 1.
  driver.typeText("é😀");
  EXPECT_EQ(delegate.ranges.back(), (TextRange{1, 0}));
  driver.pressBackspace();  // the emoji is two units
  EXPECT_EQ(delegate.ranges.back(), (TextRange{1, 2}));
  EXPECT_EQ(field->text(), "é");
}

TEST_F(TextFieldFixture, ReturnAndEndEditingGoThroughTheDelegate) {
  field->becomeFirstResponder();
  delegate.calls.clear();
  delegate.allowEnd = false;
  // shouldReturn resigns, but shouldEnd refuses, so there is no didEnd and the field stays first
  // responder.
  driver.pressReturn();
  EXPECT_TRUE(field->isFirstResponder());  // the delegate would not let it end
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"shouldReturn", "shouldEnd"}));
  delegate.allowEnd = true;
  delegate.calls.clear();
  driver.pressReturn();
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"shouldReturn", "shouldEnd", "didEnd"}));
  // Typing with no first responder goes nowhere.
  driver.typeText("x");
  // The field resigned above, so the typed x reaches nothing.
  EXPECT_EQ(field->text(), "");
  delegate.allowBegin = false;
  // With the delegate refusing to begin, becomeFirstResponder fails.
  EXPECT_FALSE(field->becomeFirstResponder());
}

TEST_F(TextFieldFixture, AllCharactersCapitalisationUppercasesTypedText) {
  delegate.maxLength = 100;
  field->setAutocapitalizationType(TextAutocapitalizationType::AllCharacters);
  field->becomeFirstResponder();
  driver.typeText("ff7a");
  EXPECT_EQ(field->text(), "FF7A");
  field->setText("ab");  // code is not capitalised
  EXPECT_EQ(field->text(), "ab");
}

TEST_F(TextFieldFixture, HiddenFieldStillTakesTheKeyboard) {
  delegate.maxLength = 100;
  field->setHidden(true);
  // Hiding a field does not stop it from becoming first responder and taking typed text.
  EXPECT_TRUE(field->becomeFirstResponder());
  driver.typeText("42");
  EXPECT_EQ(field->text(), "42");
  // endEditing(true) makes the field resign and reports success.
  EXPECT_TRUE(window->endEditing(true));
  EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(InputFixture, WheelScrollsTheTextViewUnderThePointer) {
  auto tv = std::make_shared<TextView>(Rect(0, 0, 100, 50));
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
  tv->setText(text);
  window->addSubview(tv);
  // A wheel delta of -40 scrolls the content offset down by 40; a large positive delta is clamped
  // at the top, offset 0.
  driver.scrollWheel({50, 25}, 0, -40);
  EXPECT_DOUBLE_EQ(tv->contentOffsetY(), 40);
  driver.scrollWheel({50, 25}, 0, 1000);
  EXPECT_DOUBLE_EQ(tv->contentOffsetY(), 0);
}

// --- touches in plain views ---

class TouchLog : public View {
 public:
  using View::View;
  // Each override logs the phase with the first touch's location in this view's coordinates,
  // truncated to whole numbers, and its tap count.
  void touchesBegan_withEvent(const TouchSet& t, Event*) override { log("began", *t.front()); }
  void touchesMoved_withEvent(const TouchSet& t, Event*) override { log("moved", *t.front()); }
  void touchesEnded_withEvent(const TouchSet& t, Event*) override { log("ended", *t.front()); }
  void touchesCancelled_withEvent(const TouchSet& t, Event*) override { log("cancelled", *t.front()); }
  void log(const char* phase, const Touch& t) {
    const Point p = t.locationInView(this);
    entries.push_back(std::string(phase) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " x" +
                      std::to_string(t.tapCount()));
  }
  std::vector<std::string> entries;
};

TEST_F(InputFixture, TouchesReachTheHitViewWithLocationsInItsSpace) {
  auto surface = std::make_shared<TouchLog>(Rect(100, 100, 100, 100));
  window->addSubview(surface);
  driver.drag({110, 120}, {140, 120}, 3);
  // From (110, 120) to (140, 120) in three steps: local (10, 20), then each step 10 points right,
  // ending at (40, 20).
  EXPECT_EQ(surface->entries, (std::vector<std::string>{"began 10,20 x1", "moved 20,20 x1", "moved 30,20 x1",
                                                        "moved 40,20 x1", "ended 40,20 x1"}));
  surface->entries.clear();
  driver.doubleTap(surface.get());
  // The view's centre is (50, 50), and the second tap of a double tap has a tap count of 2.
  EXPECT_EQ(surface->entries.back(), "ended 50,50 x2");
  // A touch that began in the view stays with it when it leaves.
  surface->entries.clear();
  // (300, 400) is local (200, 300), outside the 100 x 100 view, yet the touch still ends in that
  // view.
  driver.drag({150, 150}, {300, 400}, 1);
  EXPECT_EQ(surface->entries.back(), "ended 200,300 x1");
}

TEST_F(InputFixture, AViewRemovedMidTouchGetsNoMoreOfIt) {
  auto surface = std::make_shared<TouchLog>(Rect(0, 0, 100, 100));
  window->addSubview(surface);
  std::weak_ptr<TouchLog> weak = surface;
  // Touch 7 begins over the view at time 0; the view is then removed and freed while the touch is
  // still down.
  window->touchBegan(7, {10, 10}, 1, 0);
  surface->removeFromSuperview();
  surface.reset();
  EXPECT_TRUE(weak.expired());
  window->touchMoved(7, {20, 20}, 0.1);  // must not reach the freed view
  window->touchEnded(7, {20, 20}, 0.2);
  // The window must still forget the touch once it ends, even though its view is gone.
  EXPECT_EQ(window->activeTouchCount(), 0u);
}

TEST_F(InputFixture, TouchesPassUpToTheSuperviewByDefault) {
  auto outer = std::make_shared<TouchLog>(Rect(0, 0, 200, 200));
  auto inner = std::make_shared<View>(Rect(50, 50, 50, 50));
  outer->addSubview(inner);
  window->addSubview(outer);
  driver.tap(inner.get());
  // A plain View does not handle the touch, so the tap reaches the outer view; the inner view's
  // centre is (75, 75) in outer's coordinates.
  EXPECT_EQ(outer->entries, (std::vector<std::string>{"began 75,75 x1", "ended 75,75 x1"}));
}

// --- gestures ---

class RefusingDelegate : public GestureRecognizerDelegate {
 public:
  bool gestureRecognizer_shouldReceiveTouch(GestureRecognizer*, Touch*) override { return false; }
};

TEST_F(InputFixture, TapRecogniserFiresAndCancelsTheTouchInTheView) {
  auto surface = std::make_shared<TouchLog>(Rect(0, 0, 200, 200));
  window->addSubview(surface);
  int taps = 0, doubles = 0;
  // Counts a single tap only when the recogniser reports the Ended state.
  auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& r) {
    if (r.state() == GestureRecognizer::State::Ended) ++taps;
  });
  auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
  twice->setNumberOfTapsRequired(2);
  surface->addGestureRecognizer(single);
  surface->addGestureRecognizer(twice);
  driver.tap(surface.get());
  EXPECT_EQ(taps, 1);
  // Once the recogniser fires, the view's touch is cancelled instead of ended.
  EXPECT_EQ(surface->entries, (std::vector<std::string>{"began 100,100 x1", "cancelled 100,100 x1"}));
  driver.doubleTap(surface.get());
  EXPECT_EQ(taps, 2);
  // The double tap fires the single-tap recogniser once more, giving 2, and the double-tap
  // recogniser once.
  EXPECT_EQ(doubles, 1);
  // A touch that moves too far is no tap.
  driver.drag({10, 10}, {60, 10}, 2);
  EXPECT_EQ(taps, 2);
  EXPECT_EQ(surface->entries.back(), "ended 60,10 x1");
}

TEST_F(InputFixture, RecogniserKeptAfterItsViewForgetsIt) {
  auto tap = std::make_shared<TapGestureRecognizer>();
  auto a = std::make_shared<View>(Rect(0, 0, 10, 10));
  auto b = std::make_shared<View>(Rect(0, 0, 10, 10));
  a->addGestureRecognizer(tap);
  b->addGestureRecognizer(tap);  // moves it
  EXPECT_TRUE(a->gestureRecognizers().empty());
  EXPECT_EQ(tap->view(), b.get());
  // Destroying b clears the recogniser's view, while the test's shared pointer keeps the
  // recogniser alive.
  b.reset();
  EXPECT_EQ(tap->view(), nullptr);
}

TEST_F(InputFixture, DelegateCanKeepTouchesFromARecogniser) {
  auto surface = std::make_shared<TouchLog>(Rect(0, 0, 200, 200));
  window->addSubview(surface);
  int taps = 0;
  auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; });
  RefusingDelegate refuse;
  // The delegate is held by raw pointer and refuses every touch; it lives until the end of the
  // test.
  tap->setDelegate(&refuse);
  surface->addGestureRecognizer(tap);
  driver.tap(surface.get());
  EXPECT_EQ(taps, 0);
  // The recogniser never sees the touch, so the view ends it normally.
  EXPECT_EQ(surface->entries.back(), "ended 100,100 x1");
}

TEST_F(InputFixture, SwipeRecognisesOnlyItsDirectionWhenQuickAndStraight) {
  auto surface = std::make_shared<View>(Rect(0, 0, 320, 480));
  window->addSubview(surface);
  int swipes = 0;
  auto left = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++swipes; });
  left->setDirection(SwipeGestureRecognizer::Left);
  surface->addGestureRecognizer(left);
  struct Case {
    const char* what;
    Point from, to;
    int expected;
  };
  // Left travels 100 points; right goes the wrong way; too short covers only 30 points; diagonal
  // moves 80 left and 60 up, too far off a straight line.
  const Case cases[] = {
      {"left", {200, 200}, {100, 200}, 1},
      {"right", {100, 200}, {200, 200}, 0},
      {"too short", {200, 200}, {170, 200}, 0},
      {"diagonal", {200, 200}, {120, 140}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    swipes = 0;
    driver.drag(c.from, c.to, 5);
    EXPECT_EQ(swipes, c.expected);
  }
  // A slow drag is no swipe: half a second passes before the finger moves on.
  swipes = 0;
  // The first 10 points take 0.1 seconds, then the remaining 90 take 0.6 seconds.
  window->touchBegan(99, {200, 200}, 1, 0);
  window->touchMoved(99, {190, 200}, 0.1);
  window->touchMoved(99, {100, 200}, 0.7);
  window->touchEnded(99, {100, 200}, 0.7);
  EXPECT_EQ(swipes, 0);
}

}  // namespace
