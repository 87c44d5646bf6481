// The subtitle style screen driven through a window: what its sliders
// store, what its colour swatches change, its preview and its way back.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/DataHelper.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "player/SubtitleController.h"
#include "tests/app/TestHome.h"
#include "tests/support/ScreenPixels.h"

namespace {

// The sliders map 0..1 onto settings, truncating toward zero: font size is 10 + 30v, so 0.5 gives
// 25; offset is -40 + 340v, so 0.11 gives -2.6 and so -2; tenths are 10v, so 0.55 gives 5. The
// inverse mappings divide back, (18 - 10) / 30 and (20 + 40) / 340, and clamp to 0..1.
TEST(SubtitleSliderScale, SettingsFromSliderPositions) {
  const struct {
    int (*fromValue)(float);
    float value;
    int setting;
  } cases[] = {
      {SubtitleController::fontSizeFromValue, 0.0f, 10},    {SubtitleController::fontSizeFromValue, 0.5f, 25},
      {SubtitleController::fontSizeFromValue, 1.0f, 40},    {SubtitleController::fontOffsetFromValue, 0.0f, -40},
      {SubtitleController::fontOffsetFromValue, 0.1f, -6},  {SubtitleController::fontOffsetFromValue, 0.11f, -2},
      {SubtitleController::fontOffsetFromValue, 1.0f, 300}, {SubtitleController::tenthsFromValue, 0.0f, 0},
      {SubtitleController::tenthsFromValue, 0.55f, 5},      {SubtitleController::tenthsFromValue, 1.0f, 10},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fromValue(c.value), c.setting) << c.value;

  EXPECT_FLOAT_EQ(SubtitleController::valueFromFontSize(18), 8.0f / 30.0f);
  EXPECT_FLOAT_EQ(SubtitleController::valueFromFontOffset(20), 60.0f / 340.0f);
  EXPECT_FLOAT_EQ(SubtitleController::valueFromFontSize(99), 1.0f);  // outside the range: at the end
  EXPECT_FLOAT_EQ(SubtitleController::valueFromFontOffset(-100), 0.0f);
  EXPECT_FLOAT_EQ(SubtitleController::valueFromTenths(4), 0.4f);
}

// Counts how many times the screen tells its parent the subtitle settings are done.
class RecordingParent : public SubtitleControllerProtocal {
 public:
  int calls = 0;
  void subtitleSet() override { ++calls; }
};

class SubtitleScreenTest : public ::testing::Test {
 protected:
  SubtitleScreenTest() {
    loop.makeMain();
    base::Bundle::main().setPreferredLanguages({"en"});
    // A phone, whose stored defaults give the 18 pt font size the tests expect.
    base::Device::current().setKind(base::Device::Kind::Phone);
  }
  ~SubtitleScreenTest() override { base::Bundle::main().setPreferredLanguages({}); }

  // Builds a new window, driver and screen on each call, so a test can show the screen again for
  // another device; runPending lets queued work run before any check.
  void show(ui::Rect frame = {0, 0, 320, 480}) {
    window = std::make_shared<ui::Window>(frame);
    driver = std::make_unique<ui::TestDriver>(*window, &loop);
    screen = std::make_shared<SubtitleController>();
    screen->setParentController(&parent);
    ui::ViewController::setRootViewController(*window, screen);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    driver->runPending();
  }
  // Drags the slider's thumb to where `value` puts it (past the ends: to
  // them and beyond).
  void dragSlider(ui::Slider& slider, float value) {
    const ui::Rect b = slider.bounds();
    const ui::Rect track = slider.trackRectForBounds(b);
    const ui::Rect thumb = slider.thumbRectForBounds_trackRect_value(b, track, slider.value());
    // Targets at or past the ends drag 40 points beyond the slider's side, so the thumb stops at
    // the end; otherwise x stays 0 and the drag ends at the target thumb's centre.
    const double x = value <= 0 ? -40 : value >= 1 ? b.width() + 40 : 0;
    const ui::Rect target = slider.thumbRectForBounds_trackRect_value(b, track, std::clamp(value, 0.0f, 1.0f));
    driver->dragInView(&slider, {thumb.midX(), thumb.midY()}, {x != 0 ? x : target.midX(), thumb.midY()});
  }
  std::string stored(const char* key) const {
    // Reads from freshly reopened defaults, so it shows what was actually stored; strings come
    // back as they are and integers as decimal text.
    const auto v = home.reopenDefaults()->objectForKey(key);
    if (!v) return "<none>";
    if (const std::string* text = v->asString()) return *text;
    if (auto n = v->asInteger()) return std::to_string(*n);
    return "<other>";
  }
  ColorPickerController& picker() { return *screen->colorPickerController(); }
  // Saves or cancels the picker as the user would, through its bar.
  void leavePicker(bool save) {
    // The picker is presented inside a navigation controller whose right bar item saves and left
    // one cancels.
    auto* nav = dynamic_cast<ui::NavigationController*>(screen->presentedViewController());
    ASSERT_TRUE(nav);
    ui::NavigationBar* bar = nav->navigationBar();
    ASSERT_TRUE(driver->tap(save ? bar->rightView() : bar->leftView()));
    // Half a second on the virtual clock lets the picker's dismissal finish before the test checks
    // the screen.
    driver->advance(0.5);
  }

  testsupport::TestHome home;
  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  std::shared_ptr<ui::Window> window;
  std::unique_ptr<ui::TestDriver> driver;
  std::shared_ptr<SubtitleController> screen;
  RecordingParent parent;
};

TEST_F(SubtitleScreenTest, OpensWithTheStoredSettings) {
  show();
  ASSERT_TRUE(screen->layoutError().empty()) << screen->layoutError();
  EXPECT_EQ(screen->navItem()->title(), "Subtitles");
  // Phone defaults: a font size of 18 is (18 - 10) / 30 and an offset of 20 is (20 + 40) / 340.
  EXPECT_FLOAT_EQ(screen->slSize()->value(), 8.0f / 30.0f);  // 18 on a phone
  EXPECT_FLOAT_EQ(screen->slPosition()->value(), 60.0f / 340.0f);
  EXPECT_FLOAT_EQ(screen->slShadow()->value(), 0.2f);
  EXPECT_EQ(screen->btnFontColor()->backgroundColor(), DataHelper::getFontColor());
  EXPECT_EQ(screen->btnBorderColor()->backgroundColor(), DataHelper::getBorderColor());
  EXPECT_TRUE(screen->colorPickerController());
  EXPECT_EQ(picker().selectedColor(), ui::Color::redColor());
}

TEST_F(SubtitleScreenTest, SlidersStoreTheirSettingsAtOnce) {
  show();
  const struct {
    float to;
    const char* key;
    int setting;
  } cases[] = {
      {1.0f, "fontsize", 40},     {0.0f, "fontsize", 10},   {1.0f, "fontoffset", 300}, {0.0f, "fontoffset", -40},
      {1.0f, "shadowradius", 10}, {1.0f, "bordersize", 10}, {0.0f, "bordersize", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string key = c.key;
    ui::Slider& slider = key == "fontsize"       ? *screen->slSize()
                         : key == "fontoffset"   ? *screen->slPosition()
                         : key == "shadowradius" ? *screen->slShadow()
                                                 : *screen->slBorder();
    dragSlider(slider, c.to);
    EXPECT_EQ(stored(c.key), std::to_string(c.setting));
  }
  // A middle position stores the truncated scale of wherever the thumb went.
  dragSlider(*screen->slSize(), 0.5f);
  EXPECT_EQ(DataHelper::getFontSize(), SubtitleController::fontSizeFromValue(screen->slSize()->value()));
  EXPECT_NEAR(DataHelper::getFontSize(), 25, 1);
  EXPECT_EQ(screen->fontSize(), DataHelper::getFontSize());
}

TEST_F(SubtitleScreenTest, EachSliderShowsItsSettingInPointsAndKeepsItLiveWhileDragged) {
  for (const testsupport::DeviceScreen& k : testsupport::kDeviceScreens) {
    SCOPED_TRACE(k.name);
    base::Device::current().setKind(k.kind);
    // The settings are reset before each show, so every device opens at the same values.
    DataHelper::setFontSize(18);
    DataHelper::setFontOffset(20);
    DataHelper::setShadowRadius(2);
    DataHelper::setBorderSize(2);
    show(k.frame);
    const struct {
      ui::Slider* slider;
      ui::Label* value;
      const char* opened;
      int (*setting)();
    } cases[] = {
        {screen->slSize().get(), screen->lbSizeValue().get(), "18 pt", &DataHelper::getFontSize},
        {screen->slPosition().get(), screen->lbPositionValue().get(), "20 pt", &DataHelper::getFontOffset},
        {screen->slShadow().get(), screen->lbShadowValue().get(), "2 pt", &DataHelper::getShadowRadius},
        {screen->slBorder().get(), screen->lbBorderValue().get(), "2 pt", &DataHelper::getBorderSize},
    };
    for (const auto& c : cases) {
      ASSERT_TRUE(c.slider && c.value);
      EXPECT_EQ(c.value->text(), c.opened);
      EXPECT_FALSE(c.value->isHidden());
      // What the label says at every step of a drag, just after the
      // screen has stored that step's setting.
      std::vector<std::pair<std::string, std::string>> seen;
      c.slider->addTarget_action_forControlEvents(
          this,
          [&](ui::Control*, ui::Event*) { seen.emplace_back(c.value->text(), std::to_string(c.setting()) + " pt"); },
          ui::ControlEventValueChanged);
      dragSlider(*c.slider, 1.0f);
      dragSlider(*c.slider, 0.3f);
      // More than five value changes means the drags delivered intermediate steps, not just their
      // ends.
      EXPECT_GT(seen.size(), 5u);
      for (const auto& [shown, stored] : seen) EXPECT_EQ(shown, stored);
      // The target is removed so that this lambda, which refers to this iteration's `seen`, is not
      // called by later drags.
      c.slider->removeTarget_forControlEvents(this, ui::ControlEventValueChanged);
    }
  }
}

TEST_F(SubtitleScreenTest, PreviewSitsFontOffsetAboveTheBottom) {
  show();
  dragSlider(*screen->slPosition(), 0.0f);
  SubtitleLabel& preview = *screen->lbContent();
  const double h = screen->view()->bounds().height();
  // The preview's bottom sits at the view's height minus the offset: -40 puts it 40 below the
  // bottom, 300 puts it 300 above.
  EXPECT_DOUBLE_EQ(preview.frame().maxY(), h + 40);  // below the bottom edge
  dragSlider(*screen->slPosition(), 1.0f);
  EXPECT_DOUBLE_EQ(preview.frame().maxY(), h - 300);
  dragSlider(*screen->slBorder(), 1.0f);
  dragSlider(*screen->slShadow(), 0.0f);
  EXPECT_EQ(preview.borderSize(), 10);
  EXPECT_EQ(preview.layer().shadowRadius(), 0);
  EXPECT_EQ(preview.text(), SubtitleController::kPreviewText);
  // Taller than two line heights means at least three lines of preview text.
  EXPECT_GT(preview.frame().height(), 2 * preview.font().lineHeight());  // three lines
}

TEST_F(SubtitleScreenTest, SavingAColourChangesOnlyTheSwatchPressed) {
  show();
  const ui::Color font = screen->fontColor(), shadow = screen->shadowColor();
  ASSERT_TRUE(driver->tap(screen->btnBorderColor().get()));
  // The border swatch puts the screen in mode 2; the shadow swatch puts it in mode 1.
  EXPECT_EQ(screen->mode(), 2);
  ASSERT_TRUE(screen->presentedViewController());
  picker().setSelectedColor(ColorPickerController::colorFromHexValue("3366CC"));
  leavePicker(true);
  EXPECT_FALSE(screen->presentedViewController());
  EXPECT_EQ(stored("bordercolor"), "3366CC");
  EXPECT_EQ(screen->borderColor(), ColorPickerController::colorFromHexValue("3366CC"));
  EXPECT_EQ(screen->btnBorderColor()->backgroundColor(), screen->borderColor());
  EXPECT_EQ(screen->lbContent()->borderColor(), screen->borderColor());
  EXPECT_EQ(screen->fontColor(), font);
  EXPECT_EQ(screen->shadowColor(), shadow);
}

TEST_F(SubtitleScreenTest, CancellingKeepsColoursButThePickerKeepsItsChoice) {
  show();
  const std::string before = stored("fontcolor");
  ASSERT_TRUE(driver->tap(screen->btnFontColor().get()));
  picker().setSelectedColor(ColorPickerController::colorFromHexValue("00FF00"));
  leavePicker(false);
  EXPECT_FALSE(screen->presentedViewController());
  EXPECT_EQ(stored("fontcolor"), before);
  ASSERT_TRUE(driver->tap(screen->btnShadowColor().get()));
  EXPECT_EQ(screen->mode(), 1);
  // The picker still holds the colour chosen before the cancel when it opens for the next swatch,
  // and saving it then stores that colour.
  EXPECT_EQ(ColorPickerController::hexValueFromColor(picker().selectedColor()), "00FF00");
  leavePicker(true);
  EXPECT_EQ(stored("shadowcolor"), "00FF00");
  EXPECT_EQ(screen->lbContent()->layer().shadowColor(), screen->shadowColor());
}

TEST_F(SubtitleScreenTest, BackTellsTheParent) {
  show();
  // The back button is its bar item's custom view; one tap must notify the parent exactly once.
  auto* back = screen->btnReturn()->customView().get();
  ASSERT_TRUE(back);
  EXPECT_TRUE(driver->tap(back));
  EXPECT_EQ(parent.calls, 1);
}

// The swatches show the stored colours and the preview draws white text.
// PETREL_SCREENSHOT_DIR keeps the pictures.
TEST_F(SubtitleScreenTest, RendersOnPhoneAndPad) {
  for (const testsupport::DeviceScreen& k : testsupport::kDeviceScreens) {
    SCOPED_TRACE(k.name);
    base::Device::current().setKind(k.kind);
    DataHelper::setShadowColor(ColorPickerController::colorFromHexValue("3366CC"));
    show(k.frame);
    // Rendered at scale 2, which rgbAt is given to turn window points into surface pixels; the
    // shadow swatch shows the colour stored just before show.
    cairo_surface_t* surface = ui::Renderer::renderToSurface(*window, 2);
    ASSERT_TRUE(surface);
    auto centre = [](const ui::View& v) {
      return v.convertPoint_toView({v.bounds().midX(), v.bounds().midY()}, nullptr);
    };
    EXPECT_EQ(testsupport::rgbAt(surface, centre(*screen->btnFontColor()), 2), 0xffffffu);
    EXPECT_EQ(testsupport::rgbAt(surface, centre(*screen->btnShadowColor()), 2), 0x3366ccu);
    testsupport::keepScreenshot(surface, std::string("subtitle-") + k.name);
    cairo_surface_destroy(surface);
  }
}

}  // namespace
