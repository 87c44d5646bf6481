// The video view inside a window: composited by the on-screen window (SDL's
// offscreen driver) and painted into a headless snapshot.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/NeonHelpers.h"
#include "engine/TAVDecoderShared.h"
#include "platform/base/Lifecycle.h"
#include "platform/base/RunLoop.h"
#include "platform/gl/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowHost.h"
#include "platform/avplayer/Player.h"
#include "platform/avplayer/UriPolicy.h"
#include "platform/base/Clock.h"
#include "platform/base/Path.h"
#include "render/AVPlayerView.h"
#include "render/EAGLView.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/XvfbServer.h"

namespace {

struct Rgb {
  int r, g, b;
};

bool near(Rgb p, Rgb q) { return std::abs(p.r - q.r) <= 3 && std::abs(p.g - q.g) <= 3 && std::abs(p.b - q.b) <= 3; }

std::array<int, 3> formulaRgb(uint8_t y, uint8_t u, uint8_t v) {
  std::vector<uint8_t> yp(64, y), up(16, u), vp(16, v), out(8 * 8 * 4);
  const uint8_t* const planes[3] = {yp.data(), up.data(), vp.data()};
  yuv_rgb888a_neon(planes, 8, out.data(), 8, 8, 0);
  return {out[0], out[1], out[2]};
}

// A view whose area the drawn tree leaves open and which draws nothing
// there itself: whatever another view spills into it shows.
class Hole : public ui::View {
 public:
  using ui::View::View;
  bool hasExternalContent() const override { return true; }
};

struct VideoWindowTest : ::testing::Test {
  base::RunLoop loop{base::RunLoop::ClockKind::Real};
  base::Lifecycle lifecycle{loop};
  TAVDecoderShared shared;
  std::shared_ptr<EAGLView> video;

  void SetUp() override { loop.makeMain(); }
  void TearDown() override {
    if (video) video->Opengl_Release_Yuvbuf(&shared);
    ui::Application::sharedApplication().reset();
  }
  // An on-screen window through SDL's offscreen driver, or the one named.
  std::unique_ptr<ui::WindowHost> openWindow(ui::Size size, int scale = 1, const char* driver = "offscreen") {
    testsupport::ScopedEnv sdlDriver("SDL_VIDEODRIVER", driver);
    ui::WindowHost::Options options;
    options.size = size;
    options.scale = scale;
    auto host = std::make_unique<ui::WindowHost>(loop, lifecycle, options);
    host->open();
    return host;
  }
  // Slot `s` takes one colour all over.
  void paintSlot(int s, uint8_t y, uint8_t u, uint8_t v) {
    std::memset(shared.sharedyuv[s].y, y, size_t(shared.widthmod8) * size_t(shared.heightmod2));
    std::memset(shared.sharedyuv[s].u, u, size_t(shared.widthmod8) * size_t(shared.heightmod2) / 4);
    std::memset(shared.sharedyuv[s].v, v, size_t(shared.widthmod8) * size_t(shared.heightmod2) / 4);
  }
  // Draws slot `s` as the display worker does and lets the window show it.
  bool drawAndComposite(ui::WindowHost& host, int s) {
    const long frames = host.framesPresented();
    video->Opengl_Draw_Buffer(s);
    return loop.runUntil([&] { return host.framesPresented() > frames; }, std::chrono::seconds(5));
  }
  static Rgb pixelAt(const std::vector<uint8_t>& px, int width, int x, int y) {
    const uint8_t* p = &px[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return Rgb{p[0], p[1], p[2]};
  }
  // A 16x8 picture, reddish (81, 90, 240) everywhere, in slot 0.
  void showPicture(ui::Rect frame) {
    video = std::make_shared<EAGLView>(frame);
    ASSERT_TRUE(video->Opengl_Init_Context());
    video->layoutIfNeeded();
    shared.yuvnum = 4;
    shared.widthmod8 = 16;
    shared.heightmod2 = 8;
    video->Opengl_Init_Yuvbuf(&shared);
    std::memset(shared.sharedyuv[0].y, 81, 16 * 8);
    std::memset(shared.sharedyuv[0].u, 90, 32);
    std::memset(shared.sharedyuv[0].v, 240, 32);
    video->Opengl_Draw_Buffer(0);
  }
};

TEST_F(VideoWindowTest, OnScreenWindowShowsThePictureUnderTheControls) {
  auto host = openWindow({40, 20});
  ASSERT_FALSE(host->isHeadless());
  ui::Screen::mainScreen().setScale(1);
  showPicture(ui::Rect(0, 0, 40, 20));  // 2:1 picture fills the 2:1 view
  host->window().addSubview(video);
  auto controls = std::make_shared<ui::View>(ui::Rect(0, 0, 40, 5));
  controls->setBackgroundColor(ui::Color::colorWithRed_green_blue_alpha(0, 0, 1, 1));
  host->window().addSubview(controls);

  std::vector<uint8_t> px;
  int width = 0, height = 0;
  ASSERT_TRUE(host->capture(px, width, height));
  auto at = [&](int x, int y) {
    const uint8_t* p = &px[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return Rgb{p[0], p[1], p[2]};
  };
  const auto want = formulaRgb(81, 90, 240);
  const Rgb picture = at(20, 12), controlsPixel = at(20, 2);
  EXPECT_TRUE(near(picture, {want[0], want[1], want[2]})) << picture.r << "," << picture.g << "," << picture.b;
  EXPECT_TRUE(near(controlsPixel, {0, 0, 255})) << "the controls are drawn over the video: " << controlsPixel.r << ","
                                                << controlsPixel.g << "," << controlsPixel.b;
  host.reset();
}

TEST_F(VideoWindowTest, PicturesReachTheWindowWithoutAnyReadBack) {
  auto host = openWindow({40, 20});
  ASSERT_FALSE(host->isHeadless());
  ui::Screen::mainScreen().setScale(1);
  showPicture(ui::Rect(0, 0, 40, 20));
  host->window().addSubview(video);
  const Rgb reddish{formulaRgb(81, 90, 240)[0], formulaRgb(81, 90, 240)[1], formulaRgb(81, 90, 240)[2]};
  const Rgb greenish{formulaRgb(145, 54, 34)[0], formulaRgb(145, 54, 34)[1], formulaRgb(145, 54, 34)[2]};
  for (int s = 0; s < 4; ++s) {
    if (s % 2)
      paintSlot(s, 145, 54, 34);
    else
      paintSlot(s, 81, 90, 240);
  }

  const uint64_t readBacks = gl::Context::readBackCount();
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(drawAndComposite(*host, i % 4)) << "picture " << i << " composited";
  EXPECT_EQ(gl::Context::readBackCount(), readBacks) << "twelve pictures shown, nothing read back";

  // Each new picture is what the window shows (the snapshot is the one read-back).
  std::vector<uint8_t> px;
  int width = 0, height = 0;
  for (int s : {2, 1, 0}) {
    ASSERT_TRUE(drawAndComposite(*host, s));
    ASSERT_TRUE(host->capture(px, width, height));
    const Rgb got = pixelAt(px, width, 20, 10), want = s % 2 ? greenish : reddish;
    EXPECT_TRUE(near(got, want)) << "slot " << s << ": " << got.r << "," << got.g << "," << got.b;
  }
  EXPECT_EQ(gl::Context::readBackCount(), readBacks + 3);

  // A window opened again has a new GL context; the view draws into it.
  video->removeFromSuperview();
  host.reset();
  host = openWindow({40, 20});
  ASSERT_FALSE(host->isHeadless());
  host->window().addSubview(video);
  ASSERT_TRUE(drawAndComposite(*host, 1));
  ASSERT_TRUE(host->capture(px, width, height));
  const Rgb again = pixelAt(px, width, 20, 10);
  EXPECT_TRUE(near(again, greenish)) << again.r << "," << again.g << "," << again.b;
  video->removeFromSuperview();
  host.reset();
}

// A video view over the whole window stands in for the window's clear:
// nothing of an earlier frame shows through its bars, nor through the view
// before it has a picture.
TEST_F(VideoWindowTest, AVideoOverTheWholeWindowLeavesNothingOfEarlierFrames) {
  auto host = openWindow({40, 40});
  ASSERT_FALSE(host->isHeadless());
  ui::Screen::mainScreen().setScale(1);
  const auto want = formulaRgb(81, 90, 240);
  for (const bool withPicture : {false, true}) {
    SCOPED_TRACE(withPicture ? "a 2:1 picture in the square view" : "no picture yet");
    auto cover = std::make_shared<ui::View>(ui::Rect(0, 0, 40, 40));
    cover->setBackgroundColor(ui::Color::colorWithRed_green_blue_alpha(0, 1, 0, 1));
    host->window().addSubview(cover);
    std::vector<uint8_t> px;
    int width = 0, height = 0;
    ASSERT_TRUE(host->capture(px, width, height));
    ASSERT_TRUE(near(pixelAt(px, width, 20, 2), {0, 255, 0}));
    cover->removeFromSuperview();
    if (withPicture) {
      showPicture(ui::Rect(0, 0, 40, 40));
    } else {
      video = std::make_shared<EAGLView>(ui::Rect(0, 0, 40, 40));
      ASSERT_TRUE(video->Opengl_Init_Context());
    }
    host->window().addSubview(video);
    ASSERT_TRUE(host->capture(px, width, height));
    const Rgb bar = pixelAt(px, width, 20, 2), middle = pixelAt(px, width, 20, 20);
    EXPECT_TRUE(near(bar, {0, 0, 0})) << bar.r << "," << bar.g << "," << bar.b;
    EXPECT_TRUE(near(middle, withPicture ? Rgb{want[0], want[1], want[2]} : Rgb{0, 0, 0}))
        << middle.r << "," << middle.g << "," << middle.b;
    video->removeFromSuperview();
    video->Opengl_Release_Yuvbuf(&shared);
    video.reset();
  }
  host.reset();
}

// Where the picture goes in a window: bars inside the view, a filled
// picture cropped at the view's edges, never drawn over its neighbours.
TEST_F(VideoWindowTest, TheWindowDrawsThePictureInsideTheViewWithBarsOrCropped) {
  struct Case {
    const char* name;
    int full;
    int scale;
    int firstPictureRow, lastPictureRow;  // in points, inside the 16x24-point view
  };
  const Case cases[] = {
      {"fitted: bars above and below", 0, 1, 8, 15},
      {"filled: the view covered, the sides cropped", 1, 1, 0, 23},
      {"fitted at scale 2", 0, 2, 8, 15},
  };
  const auto want = formulaRgb(235, 128, 128);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = openWindow({48, 24}, c.scale);
    ASSERT_FALSE(host->isHeadless());
    ui::Screen::mainScreen().setScale(c.scale);
    // Neighbours that leave their area open: a spill would show there.
    host->window().addSubview(std::make_shared<Hole>(ui::Rect(0, 0, 16, 24)));
    host->window().addSubview(std::make_shared<Hole>(ui::Rect(32, 0, 16, 24)));
    showPicture(ui::Rect(16, 0, 16, 24));  // a 2:1 picture in a 2:3 view
    host->window().addSubview(video);
    paintSlot(0, 235, 128, 128);  // white
    video->setIsFull(c.full);
    ASSERT_TRUE(drawAndComposite(*host, 0));
    std::vector<uint8_t> px;
    int width = 0, height = 0;
    ASSERT_TRUE(host->capture(px, width, height));
    ASSERT_EQ(width, 48 * c.scale);
    const int k = c.scale;
    for (int y = 0; y < 24; ++y) {
      const Rgb left = pixelAt(px, width, 8 * k, y * k), right = pixelAt(px, width, 40 * k, y * k);
      EXPECT_TRUE(near(left, {0, 0, 0}) && near(right, {0, 0, 0})) << "spilled beside the view at row " << y;
      const Rgb inside = pixelAt(px, width, 24 * k, y * k + k / 2);
      const bool picture = y >= c.firstPictureRow && y <= c.lastPictureRow;
      EXPECT_TRUE(near(inside, picture ? Rgb{want[0], want[1], want[2]} : Rgb{0, 0, 0}))
          << "row " << y << ": " << inside.r << "," << inside.g << "," << inside.b;
    }
    video->Opengl_Release_Yuvbuf(&shared);
    video.reset();
    host.reset();
  }
  ui::Screen::mainScreen().setScale(1);
}

// A real X window on a software GL keeps its last frame and draws only
// what changed: a new picture in the same place is its own rectangle, but
// a picture moved, a zoom or a clear is the whole view, so nothing of an
// earlier picture stays in the bars.
TEST_F(VideoWindowTest, AWindowThatKeepsItsFrameRedrawsTheBarsWhenThePictureMoves) {
  testsupport::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.running()) << xvfb.log();
  testsupport::ScopedEnv display("DISPLAY", xvfb.display());
  auto host = openWindow({40, 40}, 1, "x11");
  ASSERT_FALSE(host->isHeadless());
  ui::Screen::mainScreen().setScale(1);
  showPicture(ui::Rect(0, 0, 40, 40));  // a 2:1 picture: bars above and below
  host->window().addSubview(video);
  const auto rgb = [](uint8_t y, uint8_t u, uint8_t v) {
    const auto c = formulaRgb(y, u, v);
    return Rgb{c[0], c[1], c[2]};
  };
  const Rgb reddish = rgb(81, 90, 240), greenish = rgb(145, 54, 34), black{0, 0, 0};
  paintSlot(1, 145, 54, 34);
  paintSlot(2, 81, 90, 240);
  const struct Step {
    const char* name;
    int full, slot;
    Rgb bar, middle;
  } steps[] = {
      {"fitted", 0, 2, black, reddish},
      {"filled: the picture covers the bars", 1, 1, greenish, greenish},
      {"fitted again: the bars are black again", 0, 2, black, reddish},
      {"a new picture in the same place", 0, 1, black, greenish},
  };
  std::vector<uint8_t> px;
  int width = 0, height = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    video->setIsFull(step.full);
    ASSERT_TRUE(drawAndComposite(*host, step.slot));
    ASSERT_TRUE(host->capture(px, width, height));
    const Rgb bar = pixelAt(px, width, 20, 3), middle = pixelAt(px, width, 20, 20);
    EXPECT_TRUE(near(bar, step.bar)) << bar.r << "," << bar.g << "," << bar.b;
    EXPECT_TRUE(near(middle, step.middle)) << middle.r << "," << middle.g << "," << middle.b;
  }
  // The next picture in the same place changes only the picture's rows.
  long frames = host->framesPresented();
  video->Opengl_Draw_Buffer(2);
  const ui::Rect damage = video->externalContentDamage(ui::Rect(0, 0, 40, 40), {40, 40});
  EXPECT_EQ(damage, ui::Rect(0, 10, 40, 20));
  ASSERT_TRUE(loop.runUntil([&] { return host->framesPresented() > frames; }, std::chrono::seconds(5)));
  ASSERT_TRUE(host->capture(px, width, height));
  EXPECT_TRUE(near(pixelAt(px, width, 20, 20), reddish));
  // Cleared, the whole view is black.
  frames = host->framesPresented();
  video->Opengl_Clear_Screen();
  ASSERT_TRUE(loop.runUntil([&] { return host->framesPresented() > frames; }, std::chrono::seconds(5)));
  ASSERT_TRUE(host->capture(px, width, height));
  EXPECT_TRUE(near(pixelAt(px, width, 20, 20), black));
  video->removeFromSuperview();
  host.reset();
}

// A window drawing the pictures at half their size or less asks the video
// worker for halved ones, and for whole ones again once it draws them larger.
TEST_F(VideoWindowTest, AWindowShowingPicturesAtHalfTheirSizeAsksForThemHalved) {
  auto host = openWindow({80, 40});
  ASSERT_FALSE(host->isHeadless());
  ui::Screen::mainScreen().setScale(1);
  video = std::make_shared<EAGLView>(ui::Rect(0, 0, 40, 20));
  ASSERT_TRUE(video->Opengl_Init_Context());
  shared.yuvnum = 4;
  shared.widthmod8 = 96;
  shared.heightmod2 = 48;
  video->Opengl_Init_Yuvbuf(&shared);
  host->window().addSubview(video);
  EXPECT_EQ(shared.halve_pictures, 0) << "nothing drawn yet";
  const struct {
    ui::Rect frame;
    int halve;
  } cases[] = {{{0, 0, 40, 20}, 1}, {{0, 0, 48, 24}, 1}, {{0, 0, 80, 40}, 0}, {{0, 0, 40, 20}, 1}};
  for (const auto& c : cases) {
    video->setFrame(c.frame);
    video->layoutIfNeeded();
    ASSERT_TRUE(drawAndComposite(*host, 0));
    EXPECT_EQ(shared.halve_pictures, c.halve) << c.frame.width() << " x " << c.frame.height();
  }
  video->removeFromSuperview();
  host.reset();
}

TEST_F(VideoWindowTest, SystemPlayerPictureFilledIntoItsViewStaysInsideIt) {
  const std::string file = testsupport::fixturePath(testsupport::fixtures::kH264AacMp4);
  avplayer::UriPolicy::shared().setAllowedFolders({base::path::deletingLastPathComponent(file)});
  ui::WindowHost::Options options;
  options.size = {60, 20};
  auto host = std::make_unique<ui::WindowHost>(loop, lifecycle, options);
  {
    testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    host->open();
  }
  ASSERT_FALSE(host->isHeadless());
  host->window().addSubview(std::make_shared<Hole>(ui::Rect(0, 0, 20, 20)));
  host->window().addSubview(std::make_shared<Hole>(ui::Rect(40, 0, 20, 20)));
  auto player = std::make_shared<AVPlayerView>(ui::Rect(20, 0, 20, 20));
  host->window().addSubview(player);
  player->setFillMode(2);  // the 4:3 picture is wider than the square view: cropped at the sides
  player->setUrl(file);
  player->initAndPlay();
  loop.runUntil([&] { return player->isPlaying() && player->mPlayer()->latestFrame() != nullptr; },
                std::chrono::seconds(10));
  ASSERT_TRUE(player->isPlaying());
  player->pauseAvplayer();

  std::vector<uint8_t> px;
  int width = 0, height = 0;
  ASSERT_TRUE(host->capture(px, width, height));
  ASSERT_EQ(width, 60);
  auto brightness = [&](int x, int y) {
    const uint8_t* p = &px[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return p[0] + p[1] + p[2];
  };
  int inside = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) EXPECT_EQ(brightness(x, y), 0) << "spilled left at " << x << "," << y;
    for (int x = 40; x < 60; ++x) EXPECT_EQ(brightness(x, y), 0) << "spilled right at " << x << "," << y;
    for (int x = 20; x < 40; ++x) inside += brightness(x, y) > 0;
  }
  EXPECT_GT(inside, 200) << "the picture shows in the view";
  player->stopPlay();
  host.reset();
}

TEST_F(VideoWindowTest, SnapshotOfTheTreePaintsThePresentedPicture) {
  ui::Screen::mainScreen().setScale(1);
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 32, 16));
  showPicture(ui::Rect(0, 0, 32, 16));
  window->addSubview(video);
  window->renderChanges(1);
  cairo_surface_t* store = window->backingStore();
  ASSERT_TRUE(store);
  cairo_surface_flush(store);
  const uint8_t* data = cairo_image_surface_get_data(store);
  const int stride = cairo_image_surface_get_stride(store);
  const uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + 8 * stride + 16 * 4);
  const auto want = formulaRgb(81, 90, 240);
  EXPECT_TRUE(near({int((pixel >> 16) & 255), int((pixel >> 8) & 255), int(pixel & 255)}, {want[0], want[1], want[2]}));
  EXPECT_EQ(pixel >> 24, 255u);
}

}  // namespace
