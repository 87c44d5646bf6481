// A new user's first walk through the whole program in a real window,
// driven with real pointer events and judged by the window's pixels: the
// menu, the library, playing a clip and stopping it part way, the position
// shown in the list, then the subtitle colour changed with the colour
// picker and found in the settings file once the program has ended.
// PETREL_SCREENSHOT_DIR keeps a picture of every step.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/base/UserDefaults.h"
#include "tests/e2e/XWindowDriver.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScreenPixels.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

using namespace std::chrono_literals;
using testsupport::Subprocess;

namespace {

const std::string kPetrel = PETREL_EXECUTABLE;
// Every wait is for something a fast machine does in well under a second;
// the limit only keeps a broken build from hanging the run.
constexpr auto kStep = std::chrono::milliseconds(30s);

struct Rgb {
  int r, g, b;
};

Rgb rgbAt(cairo_surface_t* s, int x, int y) {
  const std::uint32_t p = testsupport::rgbAt(s, {double(x), double(y)}, 1);
  return {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

bool bluish(const Rgb& c) { return c.b > 150 && c.b > c.r + 80 && c.b > c.g + 80; }

// Pixels of a box that pass a test.
int countIn(cairo_surface_t* s, int x0, int y0, int x1, int y1, const std::function<bool(const Rgb&)>& test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(rgbAt(s, x, y));
  return n;
}

// Pixels of a box that differ between two pictures.
int differingPixels(cairo_surface_t* a, cairo_surface_t* b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += !near(rgbAt(a, x, y), rgbAt(b, x, y), 8);
  return n;
}

bool bright(const Rgb& c) { return c.r > 220 && c.g > 220 && c.b > 220; }
bool saturated(const Rgb& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 120; }

// What each screen of the phone layout (320x480 points) shows for sure.
// The menu: the blue logo above the four buttons.
bool menuShown(cairo_surface_t* s) { return bluish(rgbAt(s, 134, 68)); }
// The library list: no logo, the first row's name in white.
bool listShown(cairo_surface_t* s) { return !menuShown(s) && countIn(s, 58, 52, 230, 72, bright) > 30; }
// The first row's position bar, in its fill colour.
int playedBarPixels(cairo_surface_t* s) {
  return countIn(s, 200, 88, 300, 98, [](const Rgb& c) { return near(c, {255, 69, 58}, 40); });
}
// The player: the test pattern's colours fill the picture.
bool pictureShown(cairo_surface_t* s) { return countIn(s, 0, 120, 320, 360, saturated) > 320 * 240 / 3; }
// The player's controls: the white "Done" at the top left.
bool doneShown(cairo_surface_t* s) { return pictureShown(s) && countIn(s, 15, 30, 75, 54, bright) > 30; }
// The subtitle style screen: the text colour's swatch beside the black
// shadow swatch.
bool styleShown(cairo_surface_t* s) { return near(rgbAt(s, 160, 253), {0, 0, 0}, 8) && !menuShown(s); }
// The colour picker: the hue and saturation field.
bool pickerShown(cairo_surface_t* s) { return saturated(rgbAt(s, 215, 180)) && saturated(rgbAt(s, 60, 200)); }

class Walk {
 public:
  explicit Walk(XWindowDriver& driver) : driver_(driver) {}

  // Waits for the screen `ready` tells, to come to rest; keeps its picture.
  XWindowDriver::Picture reach(const char* name, const std::function<bool(cairo_surface_t*)>& ready) {
    XWindowDriver::Picture shown = driver_.waitFor(ready, kStep);
    if (!shown) {
      ADD_FAILURE() << "never reached: " << name;
      keep(driver_.capture(), name);
      return nullptr;
    }
    XWindowDriver::Picture still = driver_.waitStill(kStep);
    if (still && ready(still.get())) shown = std::move(still);
    keep(shown, name);
    return shown;
  }

  void keep(const XWindowDriver::Picture& picture, const std::string& name) {
    if (picture) testsupport::keepScreenshot(picture.get(), "walk-" + std::to_string(++steps_) + "-" + name);
  }

 private:
  XWindowDriver& driver_;
  int steps_ = 0;
};

}  // namespace

TEST(PetrelWalkThrough, PlayAClipThenChangeTheSubtitleColour) {
  testsupport::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.running()) << xvfb.log();
  testsupport::TempDir dir;
  const std::string home = dir.file("home");
  std::filesystem::create_directories(home + "/Documents");
  const std::string clip = testsupport::fixturePath(testsupport::fixtures::kClip30sMkv);
  std::filesystem::copy_file(clip, home + "/Documents/holiday_clip.mkv");
  // Its subtitles, with tags, for the player's pictures.
  testsupport::writeFile(
      home + "/Documents/holiday_clip.srt",
      "1\n00:00:00,000 --> 00:00:30,000\n<i>Italic</i> & <b>bold</b> <font color=\"#ffd60a\">gold</font>\n");

  Subprocess petrel({"env", "DISPLAY=" + xvfb.display(), "SDL_VIDEODRIVER=x11", kPetrel, "--home", home, "--device",
                     "phone", "--log-level", "debug"});
  ASSERT_TRUE(petrel.started());
  XWindowDriver driver(xvfb.display());
  ASSERT_TRUE(driver.connected());
  ASSERT_TRUE(driver.findWindow(320, 480, kStep)) << petrel.err();
  Walk walk(driver);

  ASSERT_TRUE(walk.reach("menu", menuShown)) << petrel.err();
  driver.tap(88, 244);  // Documents
  auto list = walk.reach("library", listShown);
  ASSERT_TRUE(list) << petrel.err();
  EXPECT_EQ(playedBarPixels(list.get()), 0);  // never played

  // The clip plays: its moving pictures replace the list.
  driver.tap(150, 70);
  auto first = driver.waitFor(pictureShown, kStep);
  ASSERT_TRUE(first) << petrel.err();
  walk.keep(first, "playing");
  auto moved = driver.waitFor(
      [&](cairo_surface_t* s) { return pictureShown(s) && differingPixels(s, first.get(), 0, 120, 320, 360) > 500; },
      kStep);
  EXPECT_TRUE(moved) << "the picture never changed";
  // Let it play a little (a user's pause, not a wait for the program),
  // then stop it with Done, showing the controls first when they hide.
  std::this_thread::sleep_for(2s);
  auto controls = driver.waitFor(doneShown, 1500ms);
  for (int tries = 0; !controls && tries < 10; ++tries) {
    driver.tap(200, 300);
    controls = driver.waitFor(doneShown, 1500ms);
  }
  ASSERT_TRUE(controls) << petrel.err();
  walk.keep(controls, "controls");
  driver.tap(44, 42);

  // Back in the list, the row shows where playing stopped.
  auto after =
      walk.reach("library-position", [](cairo_surface_t* s) { return listShown(s) && playedBarPixels(s) > 0; });
  ASSERT_TRUE(after) << petrel.err();

  driver.tap(44, 22);  // Back
  ASSERT_TRUE(walk.reach("menu-again", menuShown)) << petrel.err();
  driver.tap(88, 364);  // Settings
  ASSERT_TRUE(walk.reach("settings", [](cairo_surface_t* s) { return !menuShown(s); })) << petrel.err();
  driver.scrollDown(160, 300, 25);  // to the subtitle rows
  ASSERT_TRUE(walk.reach("settings-subtitles", [](cairo_surface_t* s) { return !menuShown(s); }));
  driver.tap(100, 388);  // the subtitle style row
  auto style = walk.reach("subtitle-style", styleShown);
  ASSERT_TRUE(style) << petrel.err();
  const Rgb before = rgbAt(style.get(), 70, 253);

  driver.tap(70, 253);  // the text colour's swatch
  ASSERT_TRUE(walk.reach("colour-picker", pickerShown)) << petrel.err();
  driver.tap(215, 180);  // a blue in the colour field
  ASSERT_TRUE(walk.reach("colour-picked", [](cairo_surface_t* s) { return bluish(rgbAt(s, 240, 105)); }));
  driver.tap(285, 21);  // Save
  auto saved =
      walk.reach("subtitle-style-saved", [](cairo_surface_t* s) { return styleShown(s) && bluish(rgbAt(s, 70, 253)); });
  ASSERT_TRUE(saved) << petrel.err();
  const Rgb chosen = rgbAt(saved.get(), 70, 253);
  EXPECT_FALSE(near(chosen, before, 40));

  // The program ends on SIGTERM as on any normal end, keeping the setting.
  petrel.signal(SIGTERM);
  ASSERT_EQ(petrel.wait(kStep), 0) << petrel.err();
  base::UserDefaults settings(home + "/Config/defaults.plist");
  const std::optional<std::string> stored = settings.stringForKey("fontcolor");
  ASSERT_TRUE(stored && stored->size() == 6) << stored.value_or("(none)");
  const unsigned long value = std::strtoul(stored->c_str(), nullptr, 16);
  EXPECT_TRUE(near({int(value >> 16 & 0xff), int(value >> 8 & 0xff), int(value & 0xff)}, chosen, 8))
      << "stored " << *stored << ", shown " << chosen.r << "," << chosen.g << "," << chosen.b;
}
