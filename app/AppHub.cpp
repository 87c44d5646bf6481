/*
 * Implements the hub's shared behaviour: the launched-hub registry, the background choice, moving
 * a video view between the main window and a second screen, the life-cycle handling of the
 * registered player screen, and the launch steps the device kinds share. The external window is
 * created lazily and then reused by activateTVOut_withDefault, refreshFrames and
 * hideExternalWindow. refreshFrames depends on the orientation that
 * shouldAutorotateToInterfaceOrientation stores.
 */
#include "app/AppHub.h"

#include "app/AppConfig.h"
#include "app/DataHelper.h"
#include "app/PlayerScreenHooks.h"
#include "platform/audio/AudioSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/base/Format.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

// Background pictures are numbered 0 to 6.
constexpr int kBackgroundCount = 7;
// A quarter turn short of a whole one: the landscape orientations turn the
// video by three quarters.
constexpr double kThreeQuarterTurn = 4.712389;

// The second screen's first widest mode, made current; nullptr without one.
const ui::ScreenMode* widestMode(ui::Screen& screen) {
  // Only a strictly wider mode replaces the current best, so among equally wide modes the first
  // listed wins.
  const ui::ScreenMode* best = nullptr;
  for (const ui::ScreenMode& mode : screen.availableModes())
    if (!best || mode.size.width > best->size.width) best = &mode;
  return best;
}

// The video's size on an external screen of the given mode size.
ui::Size tvOutSize(double W, double H, bool useDefault) {
  // Example for a 1920 x 1080 mode on a device that is not dual-core: W > 1000 gives 1024 x 768,
  // which the caller centres at (448, 156). A mode 800 wide gives 800 x 600, and 700 or less gives
  // 640 x 480.
  if (useDefault) return {W, H};
  ui::Size size{640, 480};
  if (W > 1000)
    size = {1024, 768};
  else if (W > 700)
    size = {800, 600};
  // Dual-core devices drive the whole mode.
  if (AppConfig::getNumberOfCores() == 2) size = {W, H};
  return size;
}

// The launched hub of each device kind (AppHub::launched).
std::atomic<AppHub*> launchedPad{nullptr};
std::atomic<AppHub*> launchedPhone{nullptr};

}  // namespace

AppHub::~AppHub() = default;

// Each device kind has its own slot, so looking up a kind that was never registered answers null.
AppHub* AppHub::launched(bool pad) { return (pad ? launchedPad : launchedPhone).load(); }

void AppHub::setLaunched(bool pad, AppHub* hub) { (pad ? launchedPad : launchedPhone).store(hub); }

// The hub does not record its own kind, so both slots are tried; each exchange clears a slot only
// when it holds `hub`.
void AppHub::forgetLaunched(AppHub* hub) {
  AppHub* expected = hub;
  launchedPad.compare_exchange_strong(expected, nullptr);
  // A failed exchange writes the slot's current value into `expected`, so it must be reset before
  // the second try.
  expected = hub;
  launchedPhone.compare_exchange_strong(expected, nullptr);
}

bool AppHub::shouldAutorotateToInterfaceOrientation(int orientation) {
  // Every orientation is accepted; the stored value is what refreshFrames later reads to turn the
  // video.
  curRotatation_ = orientation;
  return true;
}

void AppHub::selectBgByIndex(int index) {
  // Index 3 loads "Background3.png"; -1 or 7 clears the picture. Either way showBackground runs,
  // so the screen never keeps a stale picture.
  appBg_ = index >= 0 && index < kBackgroundCount
               ? ui::Image::imageNamed(base::stringWithFormat("Background%d.png", index))
               : nullptr;
  showBackground();
}

bool AppHub::activateTVOut_withDefault(const std::shared_ptr<ui::View>& view, bool useDefault) {
  const std::vector<ui::Screen*> screens = ui::Screen::screens();
  // Returns before touching any window, so a single screen leaves the view where it was.
  if (screens.size() < 2 || !view) return false;
  ui::Screen& external = *screens[1];
  double W = 0, H = 0;
  // A screen listing no modes leaves W and H at 0, and the window and view end up zero-sized.
  if (const ui::ScreenMode* mode = widestMode(external)) {
    const ui::ScreenMode chosen = *mode;  // setCurrentMode may not keep the list's storage
    W = chosen.size.width;
    H = chosen.size.height;
    external.setCurrentMode(chosen);
  }
  if (!externalWindow_) externalWindow_ = std::make_shared<ui::Window>();
  externalWindow_->setFrame(ui::Rect(0, 0, W, H));
  // The window on the second screen takes no touches.
  externalWindow_->setUserInteractionEnabled(false);
  externalWindow_->setScreen(&external);

  view->setCenter(ui::Point{W / 2, H / 2});
  view->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  const ui::Size size = tvOutSize(W, H, useDefault);
  view->setFrame(ui::Rect((W - size.width) / 2, (H - size.height) / 2, size.width, size.height));

  externalWindow_->addSubview(view);
  externalWindow_->setHidden(false);
  externalWindow_->makeKeyAndVisible();
  // Raises the view above anything an earlier activation left in the window.
  externalWindow_->bringSubviewToFront(view.get());
  return true;
}

void AppHub::activateDeviceScreen(const std::shared_ptr<ui::View>& view) {
  if (!view) return;
  // Detaching first takes the view off the external window before the main window takes it.
  view->removeFromSuperview();
  if (externalWindow_) externalWindow_->setHidden(true);
  // Without a main window, the view stays detached and the external window stays hidden.
  if (!window_) return;
  window_->addSubview(view);
  window_->setHidden(false);
  const ui::Rect frame = window_->frame();
  view->setFrame(ui::Rect(0, 0, frame.width(), frame.height()));
  view->setCenter(window_->center());
  // Re-adding the navigation controller's view puts the menu back above the full-size video.
  if (navigationController_) window_->addSubview(navigationController_->view());
  window_->makeKeyAndVisible();
}

void AppHub::refreshFrames(const std::shared_ptr<ui::View>& view) {
  const std::vector<ui::Screen*> screens = ui::Screen::screens();
  if (screens.size() < 2 || !view) return;
  ui::Screen& external = *screens[1];
  double W = 0, H = 0;
  if (const ui::ScreenMode* mode = widestMode(external)) {
    const ui::ScreenMode chosen = *mode;
    W = chosen.size.width;
    H = chosen.size.height;
    external.setCurrentMode(chosen);
  }
  if (!externalWindow_) externalWindow_ = std::make_shared<ui::Window>();
  externalWindow_->setFrame(ui::Rect(0, 0, W, H));
  view->setFrame(externalWindow_->frame());
  view->setCenter(externalWindow_->center());
  const int orientation = curRotatation_.load();
  // Only orientations 3 and 4 get a turn, in opposite directions; any other value leaves the
  // view's transform as it was.
  if (orientation == 3)
    view->setTransform(ui::AffineTransform::rotation(kThreeQuarterTurn));
  else if (orientation == 4)
    view->setTransform(ui::AffineTransform::rotation(-kThreeQuarterTurn));
  externalWindow_->addSubview(view);
  externalWindow_->setHidden(false);
  externalWindow_->makeKeyAndVisible();
  externalWindow_->bringSubviewToFront(view.get());
}

void AppHub::applicationWillResignActive() {
  if (!playerScreen_) return;
  // The now-playing information is published before a possible pause, and redrawing stops after
  // it.
  playerScreen_->SetBackgroundControlInfo();
  // When "bgplay" is on, playback goes on in the background and only the drawing stops.
  if (!DataHelper::useBgPlay()) playerScreen_->pausePlay();
  playerScreen_->donotrefreshscreen();
  playerScreen_->disable_avplayer_video();
}

void AppHub::applicationDidBecomeActive() {
  if (!playerScreen_) return;
  playerScreen_->continueRefreshScreen();
  playerScreen_->enable_avplayer_video();
}

void AppHub::setUpAudioSession(bool activate) {
  audio::AudioSession& session = audio::AudioSession::shared();
  // Interruptions change nothing here: the player screen handles its own.
  session.initialize([](bool) {});
  session.setCategory(audio::AudioSession::Category::MediaPlayback);
  // With `activate` false, the category is set but the session is left inactive for a later step.
  if (activate) session.setActive(true);
}

void AppHub::applyStatusBarStyle() {
  ui::Application& app = ui::Application::sharedApplication();
  app.setStatusBarHidden(false);
  // A version read as 7.0 or later gets the default style; "6.1.3" reads as 6.1 and gets the black
  // translucent one.
  app.setStatusBarStyle(AppConfig::getIOSVersion() >= 7.0f ? ui::StatusBarStyle::Default
                                                           : ui::StatusBarStyle::BlackTranslucent);
}

// Bytes to GiB: 5368709120 free bytes give 5.0. An unreadable disk gives 0.
void AppHub::takeFreeSpace() { freeSpace_ = AppConfig::getFreeDiskSpaceInBytes() / float(1 << 30); }

void AppHub::showNavigationController() {
  if (!window_) return;
  ui::ViewController::setRootViewController(*window_, navigationController_);
  window_->makeKeyAndVisible();
}

void AppHub::hideExternalWindow(const ui::Color& background) {
  // Creating the window here means a later TV-out activation reuses it, already hidden and
  // coloured.
  if (!externalWindow_) externalWindow_ = std::make_shared<ui::Window>();
  externalWindow_->setHidden(true);
  externalWindow_->setBackgroundColor(background);
}

std::string AppHub::applicationDocumentsDirectory() const { return DataHelper::getHomeDirectory(); }
