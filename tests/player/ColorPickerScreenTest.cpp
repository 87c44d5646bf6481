// The colour picker screen: hue-saturation-brightness from red-green-blue,
// what its fields take, what its touches choose, and Save and Cancel,
// driven through a window as a user would.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Bundle.h"
#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "player/ColorPickerController.h"
#include "player/GradientView.h"
#include "tests/support/ScreenPixels.h"

namespace {

ui::Color rgb(double r, double g, double b) { return ui::Color::colorWithRed_green_blue_alpha(r, g, b, 1); }

// Hue is in whole degrees; saturation and brightness are in percent. For (0.2, 0.4, 0.8): the
// maximum 0.8 gives brightness 80. Saturation is (0.8 − 0.2) / 0.8 = 75. Blue is largest, so hue
// is 60 × (4 + (0.2 − 0.4) / 0.6) = 220. Black gives 0 for all three.
TEST(ColorPickerHsv, FromRedGreenBlue) {
  const struct {
    float r, g, b;
    int hue, saturation, brightness;
  } cases[] = {
      {1, 0, 0, 0, 100, 100},  {0, 0, 1, 240, 100, 100},        {1, 0, 0.5f, 330, 100, 100},
      {0, 0, 0, 0, 0, 0},      {0.5f, 0.5f, 0.5f, 0, 0, 50},    {0, 1, 0, 120, 100, 100},
      {1, 1, 0, 60, 100, 100}, {0.2f, 0.4f, 0.8f, 220, 75, 80},
  };
  for (const auto& c : cases) {
    RgbColor in;
    in.red = c.r, in.green = c.g, in.blue = c.b;
    const HsvColor hsv = ColorPickerController::hsvColorFromRgbColor(in);
    EXPECT_EQ(hsv.hueValue, c.hue) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(hsv.saturationValue, c.saturation) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(hsv.brightnessValue, c.brightness) << c.r << "," << c.g << "," << c.b;
    // The float fields hold the same values as fractions: hue / 360 and brightness / 100.
    EXPECT_FLOAT_EQ(hsv.hue, c.hue / 360.0f);
    EXPECT_FLOAT_EQ(hsv.brightness, c.brightness / 100.0f);
  }
}

// This check trims surrounding whitespace, including a newline, but takes only upper-case digits
// and exactly six of them. A blank inside the text fails.
TEST(ColorPickerHsv, HexTextChecks) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"00FF7F", true},   {"  00FF7F\n", true}, {"00ff7f", false}, {"00FF7", false},
               {"00FF7FF", false}, {"00 FF7F", false},   {"", false},       {"00FF7G", false}};
  for (const auto& c : cases)
    EXPECT_EQ(ColorPickerController::isValidHexValue(c.text), c.valid) << '"' << c.text << '"';
  EXPECT_TRUE(ColorPickerController::stringIsValid_forCharacterSet("", "0123456789"));
  EXPECT_TRUE(ColorPickerController::stringIsValid_forCharacterSet("0907", "0123456789"));
  // U+0660 is a digit but not one in the given set, so the check fails. An empty string passes
  // because it has no characters to reject.
  EXPECT_FALSE(ColorPickerController::stringIsValid_forCharacterSet("09\u0660", "0123456789"));
}

TEST(GradientViewColors, FewerThanTwoColoursChangeNothing) {
  GradientView strip({0, 0, 100, 10});
  strip.setColors({ui::Color::redColor(), ui::Color::blackColor()});
  // A list of one colour is ignored, and the earlier pair stays.
  strip.setColors({ui::Color::blueColor()});
  EXPECT_EQ(strip.colors(), (std::vector<ui::Color>{ui::Color::redColor(), ui::Color::blackColor()}));
}

// Records the delegate callbacks in order, so a test can check both which ones fired and their
// sequence.
class RecordingDelegate : public ColorPickerDelegate {
 public:
  std::vector<std::string> calls;
  void colorPickerSaved(ColorPickerController*) override { calls.push_back("saved"); }
  void colorPickerCancelled(ColorPickerController*) override { calls.push_back("cancelled"); }
};

class ColorPickerScreenTest : public ::testing::Test {
 protected:
  // The run loop must be main before any window or driver uses it. Language and device kind are
  // fixed so every run lays out the same screen.
  ColorPickerScreenTest() {
    loop.makeMain();
    base::Bundle::main().setPreferredLanguages({"en"});
    base::Device::current().setKind(base::Device::Kind::Phone);
  }
  // Language and device kind are shared settings, so they are reset here so that later tests do
  // not inherit them.
  ~ColorPickerScreenTest() override {
    base::Bundle::main().setPreferredLanguages({});
    base::Device::current().reset();
  }

  // The picker starts on red and sits as the root of a black-bar navigation controller. Layout and
  // pending run-loop work finish before moveSelectors, so the markers are placed against the final
  // view frames.
  void show(ui::Rect frame = {0, 0, 320, 480}) {
    window = std::make_shared<ui::Window>(frame);
    driver = std::make_unique<ui::TestDriver>(*window, &loop);
    picker = ColorPickerController::initWithColor_andTitle(ui::Color::redColor(), "Color Picker");
    picker->setDelegate(&delegate);
    nav = ui::NavigationController::initWithRootViewController(picker);
    nav->navigationBar()->setBarStyle(ui::BarStyle::Black);
    ui::ViewController::setRootViewController(*window, nav);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    driver->runPending();
    picker->moveSelectors();
  }
  // Empties the field and types `text` into it; answers what it holds.
  std::string typeInto(ui::TextField* field, const std::string& text) {
    driver->tap(field);
    // Stops when a backspace no longer shrinks the text, so a field that refuses deletion cannot
    // loop forever.
    while (!field->text().empty()) {
      const size_t before = field->text().size();
      driver->pressBackspace();
      if (field->text().size() == before) break;
    }
    driver->typeText(text);
    return field->text();
  }
  // Reads the picker's selected colour, not the hex field's text.
  std::string hex() const { return ColorPickerController::hexValueFromColor(picker->selectedColor()); }
  // A point of `view` (fractions of its bounds) in window coordinates.
  static ui::Point at(const ui::View& view, double fx, double fy) {
    const ui::Rect b = view.bounds();
    return view.convertPoint_toView({b.width() * fx, b.height() * fy}, nullptr);
  }

  // With a virtual clock, time only advances when the driver runs pending work.
  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  std::shared_ptr<ui::Window> window;
  std::unique_ptr<ui::TestDriver> driver;
  std::shared_ptr<ColorPickerController> picker;
  std::shared_ptr<ui::NavigationController> nav;
  RecordingDelegate delegate;
};

TEST_F(ColorPickerScreenTest, FieldsShowTheColour) {
  show();
  // Red (1, 0, 0) gives 255, 0, FF0000, hue 0, saturation 100 and brightness 100.
  EXPECT_EQ(picker->redField()->text(), "255");
  EXPECT_EQ(picker->greenField()->text(), "0");
  EXPECT_EQ(picker->hexField()->text(), "FF0000");
  EXPECT_EQ(picker->hueField()->text(), "0");
  EXPECT_EQ(picker->saturationField()->text(), "100");
  EXPECT_EQ(picker->brightnessField()->text(), "100");
  // Blue 0.5 × 255 = 127.5 shows as 127 (00007F), with hue 240 and brightness 50. The
  // hue-saturation field's alpha follows brightness down to 0.5.
  picker->setSelectedColor(rgb(0, 0, 0.5));
  EXPECT_EQ(picker->blueField()->text(), "127");
  EXPECT_EQ(picker->hexField()->text(), "00007F");
  EXPECT_EQ(picker->hueField()->text(), "240");
  EXPECT_EQ(picker->brightnessField()->text(), "50");
  EXPECT_DOUBLE_EQ(picker->hueSaturationView()->alpha(), 0.5);
  EXPECT_EQ(picker->colorView()->backgroundColor(), rgb(0, 0, 0.5));
}

TEST_F(ColorPickerScreenTest, TypedValuesAreCheckedKeystrokeByKeystroke) {
  show();
  const struct {
    // A pointer to one of the picker's field getters, so that one table can drive every field.
    ui::TextField* (ColorPickerController::*field)() const;
    const char* typed;
    const char* held;
  } cases[] = {
      {&ColorPickerController::redField, "256", "25"},        {&ColorPickerController::redField, "255", "255"},
      {&ColorPickerController::greenField, "1000", "100"},    {&ColorPickerController::blueField, "1a2", "12"},
      {&ColorPickerController::hueField, "360", "360"},       {&ColorPickerController::hueField, "361", "36"},
      {&ColorPickerController::saturationField, "101", "10"}, {&ColorPickerController::brightnessField, "-5", "5"},
      {&ColorPickerController::hexField, "00ff7f", "00FF7F"}, {&ColorPickerController::hexField, "00FG7F11", "00F7F1"},
  };
  for (const auto& c : cases) {
    ui::TextField* field = (picker.get()->*c.field)();
    EXPECT_EQ(typeInto(field, c.typed), c.held) << c.typed;
    // Return ends the entry before the next case taps another field.
    driver->pressReturn();
  }
}

TEST_F(ColorPickerScreenTest, EndingAnEntryChoosesTheColour) {
  show();
  // With red 255, green 128 gives FF8000. Hue is 60 × 128 / 255 ≈ 30.
  typeInto(picker->greenField(), "128");
  driver->pressReturn();
  EXPECT_EQ(hex(), "FF8000");
  EXPECT_EQ(picker->hueField()->text(), "30");

  typeInto(picker->hexField(), "336699");
  driver->pressReturn();
  EXPECT_EQ(hex(), "336699");
  // Hex 33 is 51.
  EXPECT_EQ(picker->redField()->text(), "51");

  typeInto(picker->hexField(), "33");  // not six digits: the colour stays
  driver->pressReturn();
  // A rejected entry puts the field back to the current colour's hex.
  EXPECT_EQ(picker->hexField()->text(), "336699");

  // Hue 360 and hue 0 select the same colour, while the field still shows what was typed.
  typeInto(picker->hueField(), "360");
  driver->tap(picker->colorView());  // a touch elsewhere ends the entry
  EXPECT_FALSE(picker->hueField()->isEditing());
  const std::string at360 = hex();
  typeInto(picker->hueField(), "0");
  driver->pressReturn();
  EXPECT_EQ(hex(), at360);
  EXPECT_EQ(picker->hueField()->text(), "0");
}

TEST_F(ColorPickerScreenTest, TouchesChooseHueSaturationAndBrightness) {
  show();
  ui::View& strip = *picker->brightnessView();
  // Brightness falls from 100 at the strip's left end to 0 at its right: a touch at three quarters
  // of the width gives 25.
  driver->tapAt(at(strip, 0.0, 0.5));
  EXPECT_EQ(picker->hsvColor().brightnessValue, 100);
  driver->tapAt(at(strip, 0.75, 0.5));
  EXPECT_EQ(picker->hsvColor().brightnessValue, 25);
  // A drag past the right end clamps to black, and moves the marker along.
  driver->drag(at(strip, 0.5, 0.5), {at(strip, 1.0, 0.5).x + 40, at(strip, 1.0, 0.5).y});
  EXPECT_EQ(hex(), "000000");
  // The marker centre is compared with the strip's frame, so both are measured in their common
  // superview's coordinates.
  EXPECT_NEAR(picker->horizontalSelector()->center().x, strip.frame().maxX(), 0.5);

  // Puts brightness back to 100 so the colours picked next are at full brightness.
  driver->tapAt(at(strip, 0.0, 0.5));
  ui::View& field = *picker->hueSaturationView();
  // Two thirds of the width is 2/3 × 360 = 240 degrees. With saturation and brightness at 100, the
  // colour is pure blue.
  driver->tapAt(at(field, 2.0 / 3.0, 0.0));  // top: full saturation
  EXPECT_EQ(picker->hsvColor().hueValue, 240);
  EXPECT_EQ(hex(), "0000FF");
  driver->drag(at(field, 0.5, 0.9), {at(field, 0.5, 1.0).x, at(field, 0.5, 1.0).y + 30});  // past the bottom: white
  EXPECT_EQ(picker->hsvColor().saturationValue, 0);
  EXPECT_EQ(hex(), "FFFFFF");
  const ui::Point cross = picker->crosshairSelector()->center();
  // The crosshair's x is the hue fraction times the field's width.
  EXPECT_NEAR(cross.x, field.bounds().width() * picker->hsvColor().hue, 0.5);
}

TEST_F(ColorPickerScreenTest, SaveAndCancelTellTheDelegate) {
  show();
  // The bar's right button is Save and its left is Cancel, as the expected call order shows.
  ASSERT_TRUE(nav->navigationBar()->leftView());
  ASSERT_TRUE(nav->navigationBar()->rightView());
  EXPECT_TRUE(driver->tap(nav->navigationBar()->rightView()));
  EXPECT_TRUE(driver->tap(nav->navigationBar()->leftView()));
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"saved", "cancelled"}));
  // With no delegate set, a Save press reaches nobody and nothing is recorded.
  picker->setDelegate(nullptr);
  picker->saveButtonPressed();
  EXPECT_EQ(delegate.calls.size(), 2u);
}

// The swatch shows the colour, the strip runs from it to black, and the
// field shows red at its top left. PETREL_SCREENSHOT_DIR keeps the pictures.
TEST_F(ColorPickerScreenTest, RendersOnPhoneAndPad) {
  // Runs once for each device screen in the support table, and the trace names the failing device.
  for (const testsupport::DeviceScreen& k : testsupport::kDeviceScreens) {
    SCOPED_TRACE(k.name);
    base::Device::current().setKind(k.kind);
    show(k.frame);
    // (0.2, 0.4, 0.8) is 51, 102, 204, which is 0x3366CC in the swatch.
    picker->setSelectedColor(rgb(0.2, 0.4, 0.8));
    picker->moveSelectors();
    // Renders at scale 2, and rgbAt takes the same scale to find the point's pixel.
    cairo_surface_t* surface = ui::Renderer::renderToSurface(*window, 2);
    ASSERT_TRUE(surface);
    EXPECT_EQ(testsupport::rgbAt(surface, at(*picker->colorView(), 0.5, 0.5), 2), 0x3366ccu);
    // Close to the strip's black end; the mask ignores each channel's low four bits.
    EXPECT_EQ(testsupport::rgbAt(surface, at(*picker->brightnessView(), 0.995, 0.5), 2) & 0xf0f0f0, 0u);
    // Near the field's top left, hue is 0 and saturation is 100, so the pixel must be mostly red.
    const uint32_t corner = testsupport::rgbAt(surface, at(*picker->hueSaturationView(), 0.005, 0.01), 2);
    EXPECT_GT(corner >> 16, 0x90u);  // red, darkened by brightness 80 %
    EXPECT_LT((corner >> 8) & 0xff, 0x20u);
    testsupport::keepScreenshot(surface, std::string("colorpicker-") + k.name);
    // The test owns the rendered surface and frees it on each pass.
    cairo_surface_destroy(surface);
  }
}

}  // namespace
