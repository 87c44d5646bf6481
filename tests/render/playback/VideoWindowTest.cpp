// The video view inside a window: composited by the on-screen window (SDL's
// offscreen driver) and painted into a headless snapshot.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/DataHelper.h"
#include "engine/NeonHelpers.h"
#include "engine/TAVDecoderShared.h"
#include "platform/base/Lifecycle.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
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
#include "tests/support/TempDir.h"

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
  testsupport::TempDir home;
  base::RunLoop loop{base::RunLoop::ClockKind::Real};
  base::Lifecycle lifecycle{loop};
  std::unique_ptr<base::UserDefaults> defaults;
  TAVDecoderShared shared;
  std::shared_ptr<EAGLView> video;

  void SetUp() override {
    loop.makeMain();
    defaults = std::make_unique<base::UserDefaults>(home.file("defaults.plist"));
    DataHelper::setUserDefaults(defaults.get());
  }
  void TearDown() override {
    if (video) video->Opengl_Release_Yuvbuf(&shared);
    DataHelper::setUserDefaults(nullptr);
    ui::Application::sharedApplication().reset();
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
  ui::WindowHost::Options options;
  options.size = {40, 20};
  auto host = std::make_unique<ui::WindowHost>(loop, lifecycle, options);
  {
    testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    host->open();
  }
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
  EXPECT_TRUE(near(controlsPixel, {0, 0, 255})) << "the controls are drawn over the video: " << controlsPixel.r
                                                << "," << controlsPixel.g << "," << controlsPixel.b;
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
