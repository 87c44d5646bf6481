// Editing a text field from the keyboard as a user would: the caret, the
// selection, deleting at the caret, typing over a selection, copy, cut and
// paste. A field's state is written with '|' for the caret and [..] around
// a selection.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/ScreenPixels.h"

namespace {

using namespace ui;

// Refuses text longer than maxLength (in UTF-16 units) and records ranges.
class LimitDelegate : public TextFieldDelegate {
 public:
  bool textField_shouldChangeCharactersInRange_replacementString(TextField* f, TextRange r,
                                                                 const std::string& s) override {
    ranges.push_back(r);
    return TextField::utf16Length(f->text()) - r.length + TextField::utf16Length(s) <= maxLength;
  }
  std::vector<TextRange> ranges;
  size_t maxLength = 100;
};

class TextFieldEditingTest : public ::testing::Test {
 protected:
  TextFieldEditingTest() {
    loop.makeMain();
    field->setFrame(Rect(10, 10, 200, 31));
    field->setDelegate(&delegate);
    window->addSubview(field);
    Pasteboard::generalPasteboard().setString("");
  }
  ~TextFieldEditingTest() override { Pasteboard::generalPasteboard().setString(""); }

  // The text with the caret or the selection marked.
  std::string state() const {
    const std::string& t = field->text();
    const TextRange r = field->selectedRange();
    // Ranges count UTF-16 units; the cases keep to the basic plane except
    // where they check the units themselves.
    auto byteOf = [&](size_t units) {
      size_t i = 0, n = 0;
      while (i < t.size() && n < units) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        n += len == 4 ? 2 : 1;
        i += len;
      }
      return i;
    };
    const size_t a = byteOf(r.location), b = byteOf(r.location + r.length);
    if (a == b) return t.substr(0, a) + "|" + t.substr(a);
    return t.substr(0, a) + "[" + t.substr(a, b - a) + "]" + t.substr(b);
  }

  // Runs steps: "type:TEXT", "bs", "del", "left", "right", "home", "end",
  // with "S-" (Shift) or "C-" (Control) before a key; "C-a", "C-c", "C-x",
  // "C-v".
  void run(const std::string& steps) {
    std::istringstream in(steps);
    std::string step;
    while (in >> step) {
      if (step.rfind("type:", 0) == 0) {
        driver.typeText(step.substr(5));
        continue;
      }
      if (step == "bs") {
        driver.pressBackspace();
        continue;
      }
      unsigned mods = KeyModifierNone;
      if (step.rfind("S-", 0) == 0) mods = KeyModifierShift, step = step.substr(2);
      if (step.rfind("C-", 0) == 0) mods = KeyModifierControl, step = step.substr(2);
      const struct {
        const char* name;
        Key key;
      } keys[] = {{"left", Key::Left}, {"right", Key::Right}, {"home", Key::Home},
                  {"end", Key::End},   {"del", Key::Delete},  {"a", Key::A},
                  {"c", Key::C},       {"x", Key::X},         {"v", Key::V}};
      bool known = false;
      for (const auto& k : keys) {
        if (step != k.name) continue;
        known = true;
        EXPECT_TRUE(driver.pressKey(k.key, mods)) << step;
      }
      ASSERT_TRUE(known) << "unknown step " << step;
    }
  }

  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  TestDriver driver{*window, &loop};
  std::shared_ptr<TextField> field = std::make_shared<TextField>();
  LimitDelegate delegate;
};

TEST_F(TextFieldEditingTest, KeysMoveSelectAndEditAtTheCaret) {
  struct Case {
    const char* text;
    const char* steps;
    const char* after;
  } cases[] = {
      {"hello", "", "hello|"},  // the caret starts at the end
      {"hello", "left left type:X", "helX|lo"},
      {"hello", "home type:>", ">|hello"},
      {"hello", "home right right end", "hello|"},
      {"hello", "home right S-right S-right", "h[el]lo"},
      {"hello", "S-left S-left type:P", "helP|"},  // typing replaces the selection
      {"hello", "S-left S-left left", "hel|lo"},   // an arrow collapses the selection to its side
      {"hello", "home S-right S-right right", "he|llo"},
      {"hello", "home S-end", "[hello]"},
      {"hello", "C-a type:new", "new|"},
      {"hello", "home del", "|ello"},
      {"hello", "left bs", "hel|o"},
      {"hello", "end del", "hello|"},    // nothing after the caret
      {"hello", "home bs", "|hello"},    // nothing before it
      {"hello", "home left", "|hello"},  // the caret stays inside the text
      {"hello", "home S-end bs", "|"},
      {"hello", "left S-home del", "|o"},
      {"hello", "C-a right", "hello|"},
      {"h\u00e9llo", "left left left S-left", "h[\u00e9]llo"},  // a two-byte character is one step
      {"", "left right home end del bs", "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.steps);
    field->setText(c.text);
    ASSERT_TRUE(field->becomeFirstResponder());
    run(c.steps);
    EXPECT_EQ(state(), c.after);
  }
}

TEST_F(TextFieldEditingTest, EditsAskTheDelegateWithTheRangeAtTheCaretInUtf16Units) {
  field->setText("a\U0001F600b");  // the emoji is two units
  ASSERT_TRUE(field->becomeFirstResponder());
  run("left bs");
  ASSERT_FALSE(delegate.ranges.empty());
  EXPECT_EQ(delegate.ranges.back(), (TextRange{1, 2}));
  EXPECT_EQ(field->text(), "ab");
  run("home type:x");
  EXPECT_EQ(delegate.ranges.back(), (TextRange{0, 0}));
  run("S-end del");
  EXPECT_EQ(delegate.ranges.back(), (TextRange{1, 2}));
  EXPECT_EQ(field->text(), "x");

  // A refused edit leaves text and selection alone.
  delegate.maxLength = 3;
  field->setText("abc");
  field->setSelectedRange({1, 0});
  run("type:Z");
  EXPECT_EQ(state(), "a|bc");
  // Over a selection the same length is taken.
  run("S-right type:Q");
  EXPECT_EQ(state(), "aQ|c");
}

TEST_F(TextFieldEditingTest, CopyCutAndPasteGoThroughThePasteboard) {
  struct Case {
    const char* text;
    const char* clipboard;
    const char* steps;
    const char* after;
    const char* clipboardAfter;
  } cases[] = {
      {"abc", "", "C-a C-c end C-v", "abcabc|", "abc"},
      {"abcd", "", "home S-right S-right C-x end C-v", "cdab|", "ab"},
      {"abc", "zz", "C-c C-x", "abc|", "zz"},                // nothing selected: nothing copied or cut
      {"ab", "one\ntwo", "home C-v", "one|ab", "one\ntwo"},  // a field keeps one line
      {"ab", "", "C-v", "ab|", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.steps);
    Pasteboard::generalPasteboard().setString(c.clipboard);
    field->setText(c.text);
    ASSERT_TRUE(field->becomeFirstResponder());
    run(c.steps);
    EXPECT_EQ(state(), c.after);
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), c.clipboardAfter);
  }
}

TEST_F(TextFieldEditingTest, ASecureFieldNeverGivesItsTextAway) {
  field->setSecureTextEntry(true);
  field->setText("secret");
  ASSERT_TRUE(field->becomeFirstResponder());
  Pasteboard::generalPasteboard().setString("before");
  run("C-a C-c");
  EXPECT_EQ(Pasteboard::generalPasteboard().string(), "before");
  run("C-x");
  EXPECT_EQ(field->text(), "secret");
  EXPECT_EQ(Pasteboard::generalPasteboard().string(), "before");
  // Pasting into it works.
  run("C-v");
  EXPECT_EQ(field->text(), "before");
}

TEST_F(TextFieldEditingTest, TheSelectionIsDrawnBehindTheTextAndASecureFieldShowsDots) {
  window->setBackgroundColor(Color::whiteColor());
  field->setFont(Font::systemFontOfSize(17));
  field->setTextColor(Color::blackColor());
  field->setText("wide text here");
  ASSERT_TRUE(field->becomeFirstResponder());
  run("home S-right S-right S-right S-right");  // "wide"
  cairo_surface_t* picture = Renderer::renderToSurface(*window, 1);
  testsupport::keepScreenshot(picture, "textfield-selection");
  // Left of the text's first letter, inside the selection, the highlight
  // shows; far right, past the text, the field is plain.
  const std::uint32_t inside = testsupport::rgbAt(picture, {11, 25}, 1);
  const std::uint32_t outside = testsupport::rgbAt(picture, {205, 25}, 1);
  cairo_surface_destroy(picture);
  EXPECT_GT(inside & 0xff, (inside >> 16) & 0xff) << std::hex << inside;  // bluish
  EXPECT_EQ(outside, 0xffffffu) << std::hex << outside;

  // A secure field draws the same dots for any text of the same length.
  field->setSecureTextEntry(true);
  auto pictureOf = [&](const char* text) {
    field->setText(text);
    cairo_surface_t* p = Renderer::renderToSurface(*window, 1);
    const unsigned char* data = cairo_image_surface_get_data(p);
    std::string bytes(reinterpret_cast<const char*>(data),
                      static_cast<size_t>(cairo_image_surface_get_stride(p)) * cairo_image_surface_get_height(p));
    cairo_surface_destroy(p);
    return bytes;
  };
  EXPECT_EQ(pictureOf("abc"), pictureOf("xyz"));
  EXPECT_NE(pictureOf("abc"), pictureOf("abcd"));
  field->setSecureTextEntry(false);
  EXPECT_NE(pictureOf("abc"), pictureOf("xyz"));
}

TEST_F(TextFieldEditingTest, KeysReachOnlyTheFirstResponder) {
  field->setText("abc");
  EXPECT_FALSE(driver.pressKey(Key::Left));
  EXPECT_EQ(state(), "abc|");
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(driver.pressKey(Key::Left));
  // Control with an arrow is not an editing key here (the window turns the device).
  EXPECT_FALSE(driver.pressKey(Key::Left, KeyModifierControl));
  // A letter without Control is typed text, not a shortcut.
  EXPECT_FALSE(driver.pressKey(Key::A));
  EXPECT_EQ(state(), "ab|c");
  // The process's own pasteboard stands in when no window system gives one.
  Pasteboard::generalPasteboard().setBackend({}, {});
  Pasteboard::generalPasteboard().setString("q");
  EXPECT_EQ(Pasteboard::generalPasteboard().string(), "q");
}

}  // namespace
