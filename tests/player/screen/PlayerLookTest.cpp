// The player screen in a real X window (a private Xvfb) at pad and phone
// size: the video with the controls hidden and shown. The controls must
// appear exactly where the layout puts them and nowhere else. The two
// pictures are written next to the test for people to look at.
#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/Lifecycle.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WindowHost.h"
#include "player/SelectorViewController.h"
#include "player/SubtitleLabel.h"
#include "tests/player/screen/PlayerScreenFixture.h"
#include "tests/platform/ui/XWindowPixel.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/ScreenPixels.h"
#include "tests/support/XvfbServer.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;

struct Capture {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;

  bool writePng(const std::string& path) const {
    cairo_surface_t* s = surface();
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
  }
  // Kept where PETREL_SCREENSHOT_DIR says, when it is set.
  void keep(const std::string& name) const {
    cairo_surface_t* s = surface();
    testsupport::keepScreenshot(s, name);
    cairo_surface_destroy(s);
  }
  // The pixel at (x, y).
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }

 private:
  cairo_surface_t* surface() const {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride)[x] =
            (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      }
    cairo_surface_mark_dirty(s);
    return s;
  }
};

// Mean difference per channel of two captures inside a rectangle (pixels).
double meanDifference(const Capture& a, const Capture& b, ui::Rect r) {
  const int x0 = std::max(0, static_cast<int>(r.x())), y0 = std::max(0, static_cast<int>(r.y()));
  const int x1 = std::min(a.width, static_cast<int>(r.maxX())), y1 = std::min(a.height, static_cast<int>(r.maxY()));
  double sum = 0;
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c, ++n) {
        const size_t i = (static_cast<size_t>(y) * a.width + x) * 4 + c;
        sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
      }
  return n ? sum / static_cast<double>(n) : 0;
}

class PlayerLookTest : public playertest::PlayerScreenFixture,
                       public ::testing::WithParamInterface<base::Device::Kind> {
 protected:
  PlayerLookTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real, GetParam()) {
    const char* display = getenv("DISPLAY");
    savedDisplay = display ? std::optional<std::string>(display) : std::nullopt;
    if (!xvfb.running()) return;
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    // A real X window on the private server, as a person would see it.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ui::WindowHost::Options o;
    const bool pad = GetParam() == base::Device::Kind::Pad;
    o.size = {pad ? 768.0 : 320.0, pad ? 1024.0 : 480.0};
    o.scale = 1;
    host = std::make_unique<ui::WindowHost>(loop, lifecycle, o);
    host->open();
  }
  ~PlayerLookTest() override {
    host.reset();
    unsetenv("SDL_VIDEODRIVER");
    if (savedDisplay)
      setenv("DISPLAY", savedDisplay->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  ui::Window& hostWindow() override { return host ? host->window() : *window; }

  Capture capture() {
    Capture c;
    EXPECT_TRUE(host->capture(c.rgba, c.width, c.height));
    return c;
  }
  // A view's frame in window pixels.
  static ui::Rect onWindow(const ui::View& v) { return v.convertRect_toView(v.bounds(), nullptr); }

  testsupport::XvfbServer xvfb;
  std::optional<std::string> savedDisplay;
  base::Lifecycle lifecycle{loop};
  std::unique_ptr<ui::WindowHost> host;
};

TEST_P(PlayerLookTest, ControlsShowWhereTheLayoutPutsThem) {
  ASSERT_TRUE(xvfb.running()) << xvfb.log();
  ASSERT_FALSE(host->isHeadless());
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv));
  item->setItemName("h264_aac.mkv");
  screen->StartPlayvideoUsingTimer(item);
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1 && shared().display_pts > 1000; }));
  screen->pausePlay();
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 2; }));
  loop.runFor(100ms);
  const Capture hidden = capture();
  ASSERT_NE(screen->subtitleLabel, nullptr);
  screen->subtitleLabel->setBorderSize(2);
  screen->subtitleLabel->setBorderColor(ui::Color::blackColor());
  screen->subtitleLabel->setText("An outlined subtitle");
  screen->toggleControls();
  loop.runFor(100ms);
  const Capture shown = capture();

  const std::string kind = GetParam() == base::Device::Kind::Pad ? "pad" : "phone";
  const std::string dir = std::filesystem::current_path().string();
  ASSERT_TRUE(hidden.writePng(dir + "/player-" + kind + "-video.png"));
  ASSERT_TRUE(shown.writePng(dir + "/player-" + kind + "-controls.png"));
  std::cout << "screenshots: " << dir << "/player-" << kind << "-{video,controls}.png\n";

  // Every key control is drawn inside its frame...
  const std::vector<std::pair<const char*, ui::View*>> controls = {{"play/pause", screen->playOrPauseButton.get()},
                                                                   {"forward", screen->forwardBtn.get()},
                                                                   {"backward", screen->backwardBtn.get()},
                                                                   {"position", screen->positionSlider.get()},
                                                                   {"speed", screen->speedLabel.get()},
                                                                   {"Done", screen->doneBtn.get()},
                                                                   {"rotation lock", screen->btnRotate.get()},
                                                                   {"brightness", screen->btnBrightness.get()},
                                                                   {"subtitle", screen->subtitleLabel.get()}};
  for (const auto& [name, control] : controls) {
    ASSERT_NE(control, nullptr) << name;
    ui::Rect r = onWindow(*control);
    if (control == screen->playOrPauseButton.get() || control == screen->forwardBtn.get() ||
        control == screen->backwardBtn.get())
      r = ui::Rect(r.midX() - 11, r.midY() - 11, 22, 22);  // the glyph, not the enlarged touch area
    if (control == screen->subtitleLabel.get())
      r = ui::Rect(r.midX() - r.width() / 6, r.y(), r.width() / 3, r.height());  // the text's middle
    EXPECT_GT(meanDifference(hidden, shown, r), 12.0) << name << " is not drawn where the layout puts it";
  }
  // ... and the middle of the picture stays clear.
  const ui::Rect middle(hidden.width * 0.35, hidden.height * 0.30, hidden.width * 0.3, hidden.height * 0.15);
  EXPECT_LT(meanDifference(hidden, shown, middle), 1.0) << "something covers the picture";
}

TEST_P(PlayerLookTest, EmbeddedSubtitleShowsInTheUsersStyle) {
  ASSERT_TRUE(xvfb.running()) << xvfb.log();
  DataHelper::setUseIpod(false);
  const ui::Color amber = ui::Color::colorWithRed_green_blue_alpha(1.0, 0.8, 0.2, 1.0);
  DataHelper::setFontColor(amber);
  DataHelper::setBorderColor(ui::Color::blackColor());
  DataHelper::setBorderSize(2);
  auto item = itemFor(testsupport::fixturePath(fx::kH264Ac3SubsMkv));
  item->setItemName("h264_ac3_subs.mkv");
  item->setSubtitleIndex(2);  // the SubStation track, two events overlapping from 0.5 s
  playOnVirtualClock();
  screen->StartPlayvideoUsingTimer(item);
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1; }));
  ASSERT_TRUE(clockDriver.advanceUntil([&] { return shared().display_pts > 200; }, 5s));
  // Paused, then shown as at 0.6 s, where two events overlap.
  ASSERT_TRUE(pauseOnVirtualClock());
  drawPausedAt(600);
  ASSERT_EQ(screen->subtitleLookupTime(), 600);
  ASSERT_EQ(screen->subtitleText(), "First line\nStyled overlap");
  loop.runFor(100ms);
  const Capture shot = capture();
  const std::string kind = GetParam() == base::Device::Kind::Pad ? "pad" : "phone";
  shot.keep("player-" + kind + "-embedded-subtitle");
  ASSERT_TRUE(shot.writePng(std::filesystem::current_path().string() + "/player-" + kind + "-subtitle.png"));

  // The text is drawn in the chosen colour inside the label.
  const ui::Rect r = onWindow(*screen->subtitleLabel);
  EXPECT_EQ(screen->subtitleLabel->numberOfLines(), 2);
  int amberPixels = 0;
  for (int y = std::max(0, static_cast<int>(r.y())); y < std::min(shot.height, static_cast<int>(r.maxY())); ++y)
    for (int x = std::max(0, static_cast<int>(r.x())); x < std::min(shot.width, static_cast<int>(r.maxX())); ++x) {
      const uint8_t* p = shot.at(x, y);
      if (p[0] > 220 && p[1] > 170 && p[1] < 235 && p[2] < 90) ++amberPixels;
    }
  EXPECT_GT(amberPixels, 50) << "no text in the user's colour where the subtitle label is";
}

// The choosers and a long subtitle in a real window: a picked track leaves
// no chooser box behind, hidden controls take the choosers with them, and
// a long subtitle is drawn whole above the controls. The pictures are kept
// where PETREL_SCREENSHOT_DIR says, for people to look at.
TEST_P(PlayerLookTest, ChoosersAndALongSubtitle) {
  ASSERT_TRUE(xvfb.running()) << xvfb.log();
  const std::string kind = GetParam() == base::Device::Kind::Pad ? "pad" : "phone";
  DataHelper::setUseIpod(false);
  DataHelper::setBorderSize(2);
  auto item = itemFor(testsupport::fixturePath(fx::kTwoAudioMkv));
  item->setItemName("two_audio.mkv");
  playOnVirtualClock();
  screen->StartPlayvideoUsingTimer(item);
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1; }));
  ASSERT_TRUE(clockDriver.advanceUntil([&] { return shared().display_pts > 500; }, 5s));
  screen->toggleControls();
  screen->btnAudioClick();  // pauses and shows the chooser
  ASSERT_TRUE(clockDriver.advanceUntil([&] { return shared().iPlaying == 2; }, 1s));
  loop.runFor(100ms);
  capture().keep("player-" + kind + "-audio-chooser");
  screen->toggleControls();
  loop.runFor(100ms);
  capture().keep("player-" + kind + "-controls-hidden-with-chooser-asked");
  EXPECT_TRUE(screen->selectorView->isHidden());

  screen->toggleControls();
  screen->btnAudioClick();
  auto chooser = screen->audioChooser();
  chooser->tableView_didSelectRowAtIndexPath(chooser->selectorTable().get(), ui::IndexPath{0, 1});
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1; }));
  ASSERT_TRUE(clockDriver.advanceUntil([&] { return shared().display_pts > 1200; }, 5s));
  screen->pausePlay();
  ASSERT_TRUE(clockDriver.advanceUntil([&] { return shared().iPlaying == 2; }, 1s));
  loop.runFor(100ms);
  capture().keep("player-" + kind + "-after-track-pick");
  EXPECT_TRUE(screen->selectorView->isHidden()) << "no chooser box over the video";

  // A long subtitle while the controls show, then hidden.
  const Capture before = capture();
  const std::string srt = home.file("long.srt");
  std::ofstream(srt) << "1\r\n00:00:00,000 --> 00:00:09,000\r\n"
                        "When the night is long and the road goes on, we keep walking until the light finds us, "
                        "\xe4\xb8\x80\xe7\x9b\xb4\xe8\xb5\xb0\xe5\x88\xb0\xe5\xa4\xa9\xe4\xba\xae\r\n\r\n";
  screen->setExternalSubtitle(srt);
  screen->resetSubtitle();
  drawPausedAt(2000);
  ASSERT_FALSE(screen->subtitleText().empty());
  loop.runFor(100ms);
  const Capture shown = capture();
  shown.keep("player-" + kind + "-long-subtitle-controls-shown");
  const ui::Rect label = onWindow(*screen->subtitleLabel);
  EXPECT_LE(label.maxY(), onWindow(*screen->HUDView).y()) << "over the controls";
  EXPECT_GT(meanDifference(before, shown, label), 12.0) << "the subtitle is not drawn";
  screen->toggleControls();
  loop.runFor(100ms);
  capture().keep("player-" + kind + "-long-subtitle");
  EXPECT_LE(onWindow(*screen->subtitleLabel).maxY(), shown.height);
}

INSTANTIATE_TEST_SUITE_P(Devices, PlayerLookTest, ::testing::Values(base::Device::Kind::Pad, base::Device::Kind::Phone),
                         [](const auto& info) {
                           return std::string(info.param == base::Device::Kind::Pad ? "Pad" : "Phone");
                         });

// TV-out on an X server with two screens: the second display is an
// external screen; a play moves the video into a borderless window that
// fills it, and the end of the play brings the video back and closes that
// window.
class TvOutWindowTest : public playertest::PlayerScreenFixture {
 protected:
  TvOutWindowTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Real, base::Device::Kind::Pad) {
    if (!xvfb.running()) return;
    ui::WindowHost::Options o;
    o.size = {768, 1024};
    host = std::make_unique<ui::WindowHost>(loop, lifecycle, o);
    host->open();
  }
  ~TvOutWindowTest() override { host.reset(); }
  ui::Window& hostWindow() override { return host ? host->window() : *window; }

  testsupport::XvfbServer xvfb{{"1024x1024x24", "1280x720x24"}};
  testsupport::ScopedEnv display{"DISPLAY", xvfb.running() ? std::optional<std::string>(xvfb.display()) : std::nullopt};
  testsupport::ScopedEnv driver{"SDL_VIDEODRIVER", "x11"};
  base::Lifecycle lifecycle{loop};
  std::unique_ptr<ui::WindowHost> host;
};

TEST_F(TvOutWindowTest, TheVideoPlaysOnTheSecondDisplayAndComesBack) {
  ASSERT_TRUE(xvfb.running()) << xvfb.log();
  ASSERT_FALSE(host->isHeadless());
  ASSERT_EQ(ui::Screen::screens().size(), 2u);
  DataHelper::setUseIpod(false);
  // A loaded machine may take seconds to start the play.
  screen->StartPlayvideoUsingTimer(itemFor(testsupport::fixturePath(fx::kH264AacMkv)));
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1 && shared().display_pts > 0; }, 30s));
  ASSERT_TRUE(screen->isTVOutting());
  screen->pausePlay();  // the picture stays, however slowly it is looked at
  EXPECT_EQ(screen->eview()->window(), hub().externalWindow().get());
  // The picture reaches the second display: the test source's colour bars.
  const auto lit = [] {
    int coloured = 0;
    for (int x = 80; x < 1280; x += 160)
      if (const auto p = testsupport::xWindowPixel("Petrel (TV)", x, 360); p && ((*p)[0] + (*p)[1] + (*p)[2]) > 200)
        ++coloured;
    return coloured;
  };
  ASSERT_TRUE(waitFor([&] { return lit() >= 4; }, 20s)) << "no picture on the second display";
  const auto size = testsupport::xWindowSize("Petrel (TV)");
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (std::array<int, 2>{1280, 720}));

  screen->dismiss();
  loop.runFor(200ms);
  EXPECT_EQ(screen->eview()->superview(), screen->dview.get()) << "the video is back on the device";
  EXPECT_FALSE(testsupport::xWindowSize("Petrel (TV)")) << "the window on the second display is closed";
}

}  // namespace
