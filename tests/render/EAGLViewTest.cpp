/*
 * Checks the video viewport arithmetic and EAGLView's drawing of YUV frame slots into an
 * off-screen GL layer. Each fixture view has a 16x8 frame at screen scale 1 and a GL context;
 * slots are allocated in a TAVDecoderShared record through Opengl_Init_Yuvbuf, painted directly
 * with memset, and shown with Opengl_Draw_Buffer (copying a slot) or Opengl_Take_Buffer (swapping
 * planes with it). The result is read back as the layer's presented picture, or as the still image
 * from createSourceImageFromRawData. Expected colours come from yuv_rgb888a_neon, the CPU
 * converter, and the GPU picture must match it within 2 per channel. Slots are released through
 * the view before it is dropped, and the host fixture redirects painting to the player core's own
 * record.
 */
#include "render/EAGLView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>

#include "engine/AvDecoderLib.h"
#include "engine/FrameSlots.h"
#include "engine/NeonHelpers.h"
#include "engine/TAVDecoderShared.h"
#include "platform/base/Bundle.h"
#include "platform/gl/Context.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "render/VideoViewport.h"
#include "render/ViewImage.h"
#include "tests/render/ViewHost.h"
#include "tests/support/Deadline.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/TempDir.h"

namespace {

// ---------------------------------------------------------------------------
// Viewport

struct ViewportCase {
  const char* name;
  // bw x bh is the picture, W x H the view in points, and `lock` the controller's screen lock.
  int bw, bh;
  bool retina, fill;
  double W, H;
  bool lock;
  VideoViewport want;
};

// Worked cases: 640x360 fitted in 480x320 scales by min(0.75, 0.889) = 0.75 to 480x270 at y = 25;
// filled it scales by 0.889 to width 568 (fraction dropped) at x = (480 - 568) / 2 = -44. Retina
// doubles the whole rectangle, origin included. The lock turns a portrait view into a landscape
// one, and degenerate sizes must give an all-zero viewport.
TEST(VideoViewportTest, FitsFillsAndScalesAsTheWorkedExamples) {
  const ViewportCase cases[] = {
      {"wide in 3:2, fitted", 640, 360, false, false, 480, 320, false, {0, 25, 480, 270}},
      {"wide in 3:2, filled", 640, 360, false, true, 480, 320, false, {-44, 0, 568, 320}},
      {"4:3 in wide retina", 640, 480, true, false, 568, 320, false, {142, 0, 852, 640}},
      {"4:3 in wide: centred across, y 0", 640, 480, false, false, 568, 320, false, {71, 0, 426, 320}},
      {"wide in 4:3: centred down, x 0", 1280, 720, false, false, 480, 360, false, {0, 45, 480, 270}},
      {"4:3 filled in wide crops top and bottom", 640, 480, false, true, 568, 320, false, {0, -53, 568, 426}},
      {"retina fill: origin not halved", 640, 360, true, true, 480, 320, false, {-88, 0, 1136, 640}},
      {"portrait view with the lock is landscape", 640, 360, false, false, 320, 480, true, {0, 25, 480, 270}},
      {"portrait view without the lock", 640, 360, false, false, 320, 480, false, {0, 150, 320, 180}},
      {"the lock leaves a landscape view alone", 640, 360, false, false, 480, 320, true, {0, 25, 480, 270}},
      {"same shape fills exactly", 320, 240, false, false, 320, 240, false, {0, 0, 320, 240}},
      {"zero-width picture", 0, 360, false, false, 480, 320, false, {}},
      {"zero-height picture", 640, 0, false, true, 480, 320, false, {}},
      {"empty view", 640, 360, false, true, 0, 0, false, {}},
      {"picture too flat for the view", 4000, 2, false, true, 480, 320, false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compute_video_viewport(c.bw, c.bh, c.retina, c.fill, c.W, c.H, c.lock), c.want) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Drawing off-screen

// The still-image formula for one pixel: what the shader must match.
std::array<int, 3> formulaRgb(uint8_t y, uint8_t u, uint8_t v) {
  // Every sample holds the same value, so the first pixel stands for the whole 8x8 output.
  std::vector<uint8_t> yp(64, y), up(16, u), vp(16, v);
  const uint8_t* const planes[3] = {yp.data(), up.data(), vp.data()};
  std::vector<uint8_t> out(8 * 8 * 4);
  // Converts 8x8 luma with 4x4 chroma and 8-byte rows.
  yuv_rgb888a_neon(planes, 8, out.data(), 8, 8, 0);
  return {out[0], out[1], out[2]};
}

// Answers lockScreen for the orientation test.
struct Lock : EAGLViewController {
  bool locked = false;
  bool lockScreen() const override { return locked; }
};

struct EAGLViewTest : ::testing::Test {
  TAVDecoderShared shared;
  // The host fixture points this at the player core's record so painting reaches the slots the
  // view reads.
  TAVDecoderShared* painted = &shared;  // the record paintRows() writes into
  std::shared_ptr<EAGLView> view;

  void SetUp() override {
    ui::Screen::mainScreen().setScale(1);
    // At scale 1 the presented picture has the frame's 16x8 pixels.
    view = std::make_shared<EAGLView>(ui::Rect(0, 0, 16, 8));
    ASSERT_TRUE(view->Opengl_Init_Context());
    view->layoutIfNeeded();
  }
  void TearDown() override {
    // Slots allocated through the view are freed through it before the view goes.
    if (view) view->Opengl_Release_Yuvbuf(&shared);
    view.reset();
  }
  // Slots of w x h, all grey.
  void allocate(int w, int h) {
    // Four slots; widthmod8 and heightmod2 carry the picture's width and height, and fresh slots
    // are grey 128.
    shared.yuvnum = 4;
    shared.widthmod8 = w;
    shared.heightmod2 = h;
    view->Opengl_Init_Yuvbuf(&shared);
  }
  // Rows [from, to) of slot `s` take the colour (y, u, v).
  void paintRows(int s, int from, int to, uint8_t y, uint8_t u, uint8_t v) {
    // Chroma planes are half width and half height, so luma rows [from, to) match chroma rows
    // [from/2, to/2); `from` and `to` must be even. For 16x8 and rows 4..8, luma bytes 64..127 and
    // chroma bytes 16..31 are set.
    const int w = painted->widthmod8;
    YUV_frame_info& slot = painted->sharedyuv[s];
    std::memset(slot.y + size_t(from) * w, y, size_t(to - from) * w);
    std::memset(slot.u + size_t(from / 2) * (w / 2), u, size_t((to - from) / 2) * (w / 2));
    std::memset(slot.v + size_t(from / 2) * (w / 2), v, size_t((to - from) / 2) * (w / 2));
  }
  // The layer's last presented picture, null until something is presented.
  std::shared_ptr<const gl::Picture> picture() const { return view->glLayer().presentedPicture(); }
  static std::array<int, 4> at(const gl::Picture& p, int x, int y) {
    // Rows are width * 4 bytes with no padding.
    const uint8_t* px = p.rgba.data() + (size_t(y) * p.width + x) * 4;
    return {px[0], px[1], px[2], px[3]};
  }
  static void expectColour(const gl::Picture& p, int x, int y, std::array<int, 3> want, const char* what) {
    const auto got = at(p, x, y);
    // The shader may differ from the CPU formula by 2 per channel, and alpha must be opaque.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 2) << what << " channel " << c;
    EXPECT_EQ(got[3], 255) << what;
  }
};

TEST_F(EAGLViewTest, FreshSlotsDrawUniformGrey) {
  allocate(16, 8);
  view->Opengl_Draw_Buffer(0);
  auto p = picture();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->width, 16);
  ASSERT_EQ(p->height, 8);
  const auto grey = formulaRgb(128, 128, 128);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) expectColour(*p, x, y, grey, "fresh slot");
}

TEST_F(EAGLViewTest, FirstRowIsDrawnAtTheTopInTheFormulaColours) {
  allocate(16, 8);
  // Only slot 2 is painted; the other slots stay grey.
  paintRows(2, 0, 4, 81, 90, 240);  // top half reddish
  paintRows(2, 4, 8, 145, 54, 34);  // bottom half greenish
  view->Opengl_Draw_Buffer(2);
  auto p = picture();
  ASSERT_TRUE(p);
  // The view remembers the last slot it drew.
  EXPECT_EQ(view->curBufferType(), 2);
  // Away from the seam, where linear filtering blends the halves.
  expectColour(*p, 8, 0, formulaRgb(81, 90, 240), "top");
  expectColour(*p, 3, 1, formulaRgb(81, 90, 240), "top");
  expectColour(*p, 8, 7, formulaRgb(145, 54, 34), "bottom");
  expectColour(*p, 12, 6, formulaRgb(145, 54, 34), "bottom");
}

TEST_F(EAGLViewTest, AWidePictureInATallerViewGetsBlackBarsAboveAndBelow) {
  // A 16x8 picture fitted in 16x16 keeps scale 1 and sits at y = (16 - 8) / 2 = 4, so rows 0-3 and
  // 12-15 are bars.
  view->setFrame(ui::Rect(0, 0, 16, 16));
  view->layoutIfNeeded();
  allocate(16, 8);
  paintRows(0, 0, 8, 235, 128, 128);  // white
  view->Opengl_Draw_Buffer(0);
  auto p = picture();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->height, 16);
  const std::array<int, 3> black{0, 0, 0};
  expectColour(*p, 8, 0, black, "bar above");
  expectColour(*p, 8, 3, black, "bar above");
  expectColour(*p, 8, 12, black, "bar below");
  expectColour(*p, 8, 15, black, "bar below");
  expectColour(*p, 8, 5, formulaRgb(235, 128, 128), "picture");
  expectColour(*p, 8, 10, formulaRgb(235, 128, 128), "picture");
}

TEST_F(EAGLViewTest, RetinaScreenDrawsIntoTwiceThePixels) {
  // Scale 2 is set only while the view is built and laid out and then reset, so the view must keep
  // its retina state from that point.
  ui::Screen::mainScreen().setScale(2);
  auto retina = std::make_shared<EAGLView>(ui::Rect(0, 0, 16, 8));
  ASSERT_TRUE(retina->Opengl_Init_Context());
  retina->layoutIfNeeded();
  ui::Screen::mainScreen().setScale(1);
  EXPECT_EQ(retina->isRetina(), 1);
  shared.yuvnum = 4;
  shared.widthmod8 = 16;
  shared.heightmod2 = 8;
  // Slots come from the retina view, while paintRows still writes into `shared`.
  retina->Opengl_Init_Yuvbuf(&shared);
  paintRows(0, 0, 8, 235, 128, 128);
  retina->Opengl_Draw_Buffer(0);
  auto p = retina->glLayer().presentedPicture();
  ASSERT_TRUE(p);
  // 16x8 points at scale 2 make 32x16 pixels.
  EXPECT_EQ(p->width, 32);
  EXPECT_EQ(p->height, 16);
  expectColour(*p, 31, 15, formulaRgb(235, 128, 128), "far corner covered");
  retina->Opengl_Release_Yuvbuf(&shared);
}

TEST_F(EAGLViewTest, NothingIsDrawnWhileRefreshIsOffOrWithoutSlots) {
  // Before any slots exist: no picture.
  view->Opengl_Draw_Buffer(0);
  // No slots yet, so the draw returns without presenting.
  EXPECT_FALSE(picture());

  allocate(16, 8);
  // With refresh off, neither the draw nor the clear presents, and the slot number is not stored.
  view->setShouldRefresh(false);
  view->Opengl_Draw_Buffer(1);
  view->Opengl_Clear_Screen();
  EXPECT_FALSE(picture()) << "drawing is off";
  EXPECT_EQ(view->curBufferType(), 0) << "an early return stores nothing";

  view->setShouldRefresh(true);
  view->Opengl_Draw_Buffer(1);
  ASSERT_TRUE(picture());
  // The serial counts presents.
  const uint64_t drawn = picture()->serial;

  // Out-of-range slot numbers draw nothing.
  view->Opengl_Draw_Buffer(4);
  view->Opengl_Draw_Buffer(-1);
  EXPECT_EQ(picture()->serial, drawn);

  // Releasing clears the view once and forgets the slots.
  view->Opengl_Release_Yuvbuf(&shared);
  EXPECT_EQ(shared.sharedyuv, nullptr);
  ASSERT_EQ(picture()->serial, drawn + 1);
  EXPECT_EQ(at(*picture(), 8, 4)[0], 0) << "cleared to black";
  view->Opengl_Draw_Buffer(1);
  EXPECT_EQ(picture()->serial, drawn + 1) << "a draw with no slots does nothing";
}

TEST_F(EAGLViewTest, ImagesOfTheViewShowThePresentedPicture) {
  allocate(16, 8);
  paintRows(0, 0, 8, 81, 90, 240);
  view->Opengl_Draw_Buffer(0);
  const auto want = formulaRgb(81, 90, 240);

  auto screen = view->getCurScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->size(), (ui::Size{16, 8}));
  // A 24x8 holder with a blue background, the view placed at x 8..24 inside it.
  auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 24, 8));
  holder->setBackgroundColor(ui::Color::colorWithRed_green_blue_alpha(0, 0, 1, 1));
  view->setFrame(ui::Rect(8, 0, 16, 8));
  holder->addSubview(view);
  auto tree = imageByRenderingView(*holder);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->size(), (ui::Size{24, 8}));

  // Row 4 is sampled at x 4 of the view's own image and at x 12 = 4 + 8 of the holder's image.
  for (const auto& [image, x] : {std::pair{screen, 4}, std::pair{tree, 12}}) {
    int w = 0, h = 0;
    const std::vector<uint8_t> px = image->rgbaPixels(1, &w, &h);
    const uint8_t* p = px.data() + (size_t(4) * size_t(w) + size_t(x)) * 4;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], want[size_t(c)], 2) << "channel " << c;
  }
  int w = 0, h = 0;
  const std::vector<uint8_t> px = tree->rgbaPixels(1, &w, &h);
  // Pixel (2, 4) lies left of the view, and byte 2 is its blue channel.
  EXPECT_EQ(px[(4 * size_t(w) + 2) * 4 + 2], 255) << "the holder's own blue beside the video";
  // Detached so the holder keeps no hold on the view.
  view->removeFromSuperview();
}

TEST_F(EAGLViewTest, HeadlessDrawsReadNothingBackUntilASnapshotIsTaken) {
  allocate(16, 8);
  paintRows(1, 0, 8, 81, 90, 240);
  const uint64_t readBacks = gl::Context::readBackCount();
  // Eight draws, one clear and one more draw make ten presents, the serial checked below.
  for (int i = 0; i < 8; ++i) view->Opengl_Draw_Buffer(i % 4);
  view->Opengl_Clear_Screen();
  view->Opengl_Draw_Buffer(1);
  // Presenting reads no pixels back from GL; only the snapshot below does, once.
  EXPECT_EQ(gl::Context::readBackCount(), readBacks) << "presents read nothing back";
  EXPECT_EQ(view->glLayer().presentedSerial(), 10u);

  // The slot goes back to the video worker once drawn: what it writes next
  // is not on screen until it is drawn.
  paintRows(1, 0, 8, 145, 54, 34);
  auto p = view->snapshot();
  ASSERT_TRUE(p);
  EXPECT_EQ(gl::Context::readBackCount(), readBacks + 1) << "one snapshot, one read-back";
  EXPECT_EQ(p->serial, 10u);
  expectColour(*p, 8, 4, formulaRgb(81, 90, 240), "the picture as drawn");
  // Drawing again shows the repainted slot.
  view->Opengl_Draw_Buffer(1);
  expectColour(*picture(), 8, 4, formulaRgb(145, 54, 34), "the slot drawn again");
}

TEST_F(EAGLViewTest, ZeroSizePictureIsNoVideo) {
  // Slots of 0x0 present nothing.
  allocate(0, 0);
  view->Opengl_Draw_Buffer(0);
  EXPECT_FALSE(picture());
}

TEST_F(EAGLViewTest, DrawHandsOverTheOrientationUnlessTheScreenIsLocked) {
  // Restores portrait when the test ends so later tests start from it.
  testsupport::OnScopeExit restore([] { ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait); });
  allocate(16, 8);
  ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::LandscapeLeft);
  for (const bool locked : {false, true}) {
    // A new host each round, so its counts start at zero.
    rendertest::ViewHost host;
    Lock lock;
    lock.locked = locked;
    view->setControllerDel(&lock);
    view->Opengl_Draw_Buffer(0);
    view->setControllerDel(nullptr);
    // An unlocked draw hands the orientation over once; a locked one not at all.
    EXPECT_EQ(host.rotations.load(), locked ? 0 : 1) << "locked " << locked;
    if (!locked) {
      EXPECT_EQ(host.lastRotation.load(), 3);
    }
  }
  // Without a host a draw still shows the picture.
  paintRows(0, 0, 8, 235, 128, 128);
  view->Opengl_Draw_Buffer(0);
  ASSERT_TRUE(picture());
  expectColour(*picture(), 8, 4, formulaRgb(235, 128, 128), "drawn without a host");
}

TEST_F(EAGLViewTest, ADrawingThreadAndTheMainThreadShareTheContextSafely) {
  allocate(16, 8);
  std::atomic<bool> stop{false};
  std::atomic<int> draws{0};
  // Draws continuously while the main thread resizes, lays out, clears and captures; widths cycle
  // 16, 24, 32 and heights 8, 16.
  std::thread display([&] {
    while (!stop) {
      view->Opengl_Draw_Buffer(draws % 4);
      ++draws;
    }
  });
  for (int i = 0; i < 40; ++i) {
    view->setFrame(ui::Rect(0, 0, 16 + 8 * (i % 3), 8 + 8 * (i % 2)));
    view->layoutIfNeeded();
    view->Opengl_Clear_Screen();
    EXPECT_TRUE(view->getCurScreen());
  }
  // Waits up to 60 s for at least 20 draws, so the two threads really overlapped.
  EXPECT_TRUE(testsupport::Deadline(std::chrono::seconds(60)).waitFor([&] { return draws >= 20; }));
  stop = true;
  display.join();
  view->Opengl_Draw_Buffer(0);
  auto p = picture();
  ASSERT_TRUE(p);
  // After the thread stops, a draw follows the final frame.
  EXPECT_EQ(p->width, int(view->frame().width()));
  EXPECT_EQ(p->height, int(view->frame().height()));
}

TEST(EAGLViewSetUpTest, MissingShadersAreLoggedAndLeaveTheViewInert) {
  testsupport::TempDir empty;
  const std::string previous = base::Bundle::main().resourcePath();
  // Shaders load from the main bundle's resources, so pointing it at an empty folder makes loading
  // fail; the path is restored right after so other tests find them.
  base::Bundle::setMainResourcePath(empty.path());
  testsupport::LogCapture logs;
  auto view = std::make_shared<EAGLView>(ui::Rect(0, 0, 16, 8));
  EXPECT_FALSE(view->Opengl_Init_Context());
  base::Bundle::setMainResourcePath(previous);
  EXPECT_FALSE(view->isGLReady());
  EXPECT_TRUE(logs.contains("Error loading shader"));

  TAVDecoderShared shared;
  shared.yuvnum = 4;
  shared.widthmod8 = 16;
  shared.heightmod2 = 8;
  // Without GL the engine still gets slots, the draw and clear present nothing, and release still
  // frees them.
  view->Opengl_Init_Yuvbuf(&shared);
  ASSERT_NE(shared.sharedyuv, nullptr) << "the engine still gets its slots";
  view->layoutIfNeeded();
  view->Opengl_Draw_Buffer(0);
  view->Opengl_Clear_Screen();
  EXPECT_FALSE(view->glLayer().presentedPicture());
  view->Opengl_Release_Yuvbuf(&shared);
  EXPECT_EQ(shared.sharedyuv, nullptr);
}

// ---------------------------------------------------------------------------
// Through the host's player core: still image and redraw while paused

struct EAGLViewHostTest : EAGLViewTest {
  rendertest::ViewHost host;
  TAVDecoderShared* live = nullptr;
  void SetUp() override {
    EAGLViewTest::SetUp();
    // The player core's own shared record, which paintRows and the view use instead of `shared`.
    live = host.core->get_shareinfo();
    painted = live;
    live->yuvnum = 4;
    live->widthmod8 = 16;
    live->heightmod2 = 8;
    live->iVideoProperties.iHasVideo = 1;
  }
  void TearDown() override {
    // The core's slots are released before the base teardown releases the unused `shared`.
    view->Opengl_Release_Yuvbuf(live);
    EAGLViewTest::TearDown();
  }
};

// The still image: the converter's output of the picture the view shows.
std::vector<uint8_t> converted(const YUV_frame_info& slot, int w, int h) {
  // Converts at w x h with w-byte rows and forces every alpha byte to 255 to match opaque
  // pictures.
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  const uint8_t* const planes[3] = {slot.y, slot.u, slot.v};
  yuv_rgb888a_neon(planes, w, rgba.data(), w, h, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return rgba;
}

TEST_F(EAGLViewTest, StillImageIsThePictureOnScreenEvenAfterItsSlotIsRefilled) {
  allocate(16, 8);
  // A different gradient in every plane of slot 1.
  YUV_frame_info& slot = shared.sharedyuv[1];
  // The multiplication binds before %, giving luma values 16..235.
  for (int i = 0; i < 16 * 8; ++i) slot.y[i] = uint8_t(16 + i * 3 % 220);
  for (int i = 0; i < 32; ++i) {
    slot.u[i] = uint8_t(40 + i * 6);
    slot.v[i] = uint8_t(230 - i * 5);
  }
  view->Opengl_Draw_Buffer(1);
  // Taken from the slot as drawn, before it is refilled.
  const std::vector<uint8_t> want = converted(slot, 16, 8);
  // The video worker fills the slot again once it was shown.
  paintRows(1, 0, 8, 235, 128, 128);

  // The still image comes from what the view kept at draw time, not from the refilled slot.
  auto image = view->createSourceImageFromRawData();
  ASSERT_TRUE(image);
  int w = 0, h = 0;
  const std::vector<uint8_t> got = image->rgbaPixels(1, &w, &h);
  ASSERT_EQ(w, 16);
  ASSERT_EQ(h, 8);
  EXPECT_EQ(got, want);
}

// A 16x8 picture in a 16x8 view gives one pixel per sample with no scaling.
TEST_F(EAGLViewTest, AtOnePixelPerSampleTheScreenShowsTheStillImagesColoursEvenAtColourEdges) {
  allocate(16, 8);
  // Chroma flips between two far-apart colours at every chroma sample, so
  // any blending of neighbouring samples shows at every pixel.
  YUV_frame_info& slot = shared.sharedyuv[0];
  for (int i = 0; i < 16 * 8; ++i) slot.y[i] = uint8_t(60 + (i * 7) % 120);
  for (int i = 0; i < 32; ++i) {
    // Adding the chroma row index i/8 shifts the parity each row into a checkerboard: i = 0 gives
    // 220, i = 1 gives 40, and i = 8 (row 1) gives 40.
    slot.u[i] = (i + i / 8) % 2 ? 40 : 220;
    slot.v[i] = (i + i / 8) % 2 ? 200 : 50;
  }
  const std::vector<uint8_t> want = converted(slot, 16, 8);
  view->Opengl_Draw_Buffer(0);
  auto p = picture();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->width, 16);
  ASSERT_EQ(p->height, 8);
  int worst = 0;
  // Compares every byte, alpha included.
  for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(int(p->rgba[i]) - int(want[i])));
  EXPECT_LE(worst, 2) << "largest channel difference from the still image";
}

TEST_F(EAGLViewTest, NoStillImageUntilAPictureOfTheCurrentSlotsIsShown) {
  EXPECT_FALSE(view->createSourceImageFromRawData()) << "no slots";
  allocate(16, 8);
  EXPECT_FALSE(view->createSourceImageFromRawData()) << "nothing drawn yet";
  view->Opengl_Draw_Buffer(0);
  EXPECT_TRUE(view->createSourceImageFromRawData());
  // A play that ends with refresh off leaves its picture on screen; the
  // next play's smaller slots do not show it.
  view->setShouldRefresh(false);
  // Released with refresh off, so no black clear is presented and the old picture stays on the
  // layer.
  view->Opengl_Release_Yuvbuf(&shared);
  view->setShouldRefresh(true);
  EXPECT_FALSE(view->createSourceImageFromRawData()) << "slots released";
  allocate(8, 4);
  // The 16x8 picture left on screen does not belong to the new 8x4 slots.
  EXPECT_FALSE(view->createSourceImageFromRawData()) << "the last play's picture";
  view->Opengl_Draw_Buffer(2);
  auto image = view->createSourceImageFromRawData();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgbaPixels(1, nullptr, nullptr), converted(shared.sharedyuv[2], 8, 4));
}

// A slot the video worker halved holds a picture of half the slots' size
// at the top of its planes, rows of its own width: the view shows that,
// taken or copied, and the next full-size picture at its size again.
TEST_F(EAGLViewTest, AHalvedSlotIsShownAtItsOwnSize) {
  allocate(16, 8);
  for (const bool take : {true, false}) {
    SCOPED_TRACE(take ? "taken" : "copied");
    YUV_frame_info& slot = shared.sharedyuv[2];
    // The 8x4 luma and 4x2 chroma sit at the start of each plane, rows packed at the halved width.
    for (int i = 0; i < 8 * 4; ++i) slot.y[i] = uint8_t(30 + i * 6);
    for (int i = 0; i < 4 * 2; ++i) {
      slot.u[i] = uint8_t(60 + i * 20);
      slot.v[i] = uint8_t(200 - i * 15);
    }
    slot.halved = 1;
    const std::vector<uint8_t> want = converted(slot, 8, 4);
    // Both the swapping and the copying paths.
    take ? view->Opengl_Take_Buffer(2) : view->Opengl_Draw_Buffer(2);
    auto still = view->createSourceImageFromRawData();
    ASSERT_TRUE(still);
    int w = 0, h = 0;
    EXPECT_EQ(still->rgbaPixels(1, &w, &h), want);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    ASSERT_TRUE(picture());
    // The presented picture still covers the whole 16-wide view.
    EXPECT_EQ(picture()->width, 16) << "drawn over the whole view";
    // The next picture is whole again.
    shared.sharedyuv[1].halved = 0;
    paintRows(1, 0, 8, 235, 128, 128);
    view->Opengl_Draw_Buffer(1);
    still = view->createSourceImageFromRawData();
    ASSERT_TRUE(still);
    still->rgbaPixels(1, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
  }
}

// The display worker's hand-over trades planes with the slot: the picture
// on screen is the slot's, and what the slot gets is no longer shown.
TEST_F(EAGLViewTest, ATakenSlotIsShownWithoutACopyAndRefillsApart) {
  allocate(16, 8);
  paintRows(1, 0, 8, 235, 128, 128);
  // Kept to show that taking swaps the slot's planes.
  const uint8_t* const planes[3] = {shared.sharedyuv[1].y, shared.sharedyuv[1].u, shared.sharedyuv[1].v};
  const std::vector<uint8_t> white = converted(shared.sharedyuv[1], 16, 8);
  view->Opengl_Take_Buffer(1);
  EXPECT_NE(shared.sharedyuv[1].y, planes[0]);
  EXPECT_NE(shared.sharedyuv[1].u, planes[1]);
  EXPECT_NE(shared.sharedyuv[1].v, planes[2]);
  ASSERT_TRUE(picture());
  expectColour(*picture(), 8, 4, formulaRgb(235, 128, 128), "taken");

  // The video worker fills the slot again: the still image is unchanged.
  paintRows(1, 0, 8, 16, 128, 128);
  auto still = view->createSourceImageFromRawData();
  ASSERT_TRUE(still);
  EXPECT_EQ(still->rgbaPixels(1, nullptr, nullptr), white);

  // A copy leaves the slot's planes where they are.
  const uint8_t* const refilled = shared.sharedyuv[1].y;
  view->Opengl_Draw_Buffer(1);
  EXPECT_EQ(shared.sharedyuv[1].y, refilled);
  expectColour(*picture(), 8, 4, formulaRgb(16, 128, 128), "copied");
}

TEST_F(EAGLViewHostTest, RefreshRedrawsThePictureOnScreenOnlyWhilePaused) {
  // Slots in the core's record, which refreshScreen reads.
  view->Opengl_Init_Yuvbuf(live);
  paintRows(3, 0, 8, 235, 128, 128);
  view->Opengl_Take_Buffer(3);
  ASSERT_TRUE(picture());
  const uint64_t drawn = picture()->serial;

  // While playing, refreshScreen presents nothing.
  live->iPlaying = 1;
  view->refreshScreen();
  EXPECT_EQ(picture()->serial, drawn) << "playing: the display worker draws";

  // Paused after the video worker filled the freed slot with a later
  // picture: toggling the zoom shows the same picture filled at once.
  live->iPlaying = 2;
  paintRows(3, 0, 8, 16, 128, 128);
  view->setIsFull(1);
  view->refreshScreen();
  EXPECT_EQ(picture()->serial, drawn + 1);
  EXPECT_EQ(view->curBufferType(), 3);
  expectColour(*picture(), 8, 4, formulaRgb(235, 128, 128), "the picture on screen, not the slot's later one");
}

}  // namespace
