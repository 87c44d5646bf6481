/*
 * Keeps one main screen for the life of the program and a list of external screens that owns each
 * connected Screen, and posts a notification on connect, disconnect, mode change and brightness
 * change. A pointer from connectExternalScreen or screens() stays usable only until
 * disconnectExternalScreen erases that screen, and disconnect observers get it while it still
 * exists.
 */
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// Built on first use; each unique_ptr in it owns its screen.
std::vector<std::unique_ptr<Screen>>& externalScreens() {
  static std::vector<std::unique_ptr<Screen>> list;
  return list;
}
}  // namespace

Screen& Screen::mainScreen() {
  static Screen screen;
  return screen;
}

std::vector<Screen*> Screen::screens() {
  std::vector<Screen*> out{&mainScreen()};
  for (auto& s : externalScreens()) out.push_back(s.get());
  return out;
}

Screen* Screen::connectExternalScreen(std::vector<ScreenMode> modes) {
  auto screen = std::make_unique<Screen>();
  // With no modes, the screen keeps its default bounds and a default-built current mode.
  if (!modes.empty()) {
    screen->current_ = modes.front();
    screen->bounds_ = Rect(0, 0, modes.front().size.width, modes.front().size.height);
  }
  screen->modes_ = std::move(modes);
  Screen* raw = screen.get();
  externalScreens().push_back(std::move(screen));
  base::NotificationCenter::defaultCenter().post(kDidConnectNotification, raw);
  return raw;
}

void Screen::disconnectExternalScreen(Screen* screen) {
  auto& list = externalScreens();
  auto it = std::find_if(list.begin(), list.end(), [screen](const auto& s) { return s.get() == screen; });
  // A pointer not in the list, such as the main screen, is ignored and nothing is posted.
  if (it == list.end()) return;
  // Observers see the screen before it goes away.
  base::NotificationCenter::defaultCenter().post(kDidDisconnectNotification, screen);
  list.erase(it);
}

void Screen::disconnectAllExternalScreens() {
  while (!externalScreens().empty()) disconnectExternalScreen(externalScreens().back().get());
}

void Screen::setBrightness(double b) {
  if (std::isnan(b)) return;
  // A NaN is dropped before this because clamp would pass it through unchanged.
  b = std::clamp(b, 0.0, 1.0);
  // A value equal after clamping, e.g. 1.4 on a screen already at 1.0, changes nothing and posts
  // nothing.
  if (b == brightness_) return;
  brightness_ = b;
  if (Window* key = Window::keyWindow(); key && key->screen() == this) key->setNeedsFullRepaint();
  base::NotificationCenter::defaultCenter().post(kBrightnessDidChangeNotification, this);
}

void Screen::setMaximumFramesPerSecond(int hz) {
  // Any value of 0 or less, e.g. -5, stores 60.
  maximumFramesPerSecond_.store(hz > 0 ? hz : kModelFramesPerSecond, std::memory_order_relaxed);
}

void Screen::setCurrentMode(const ScreenMode& mode) {
  current_ = mode;
  bounds_ = Rect(0, 0, mode.size.width, mode.size.height);
  base::NotificationCenter::defaultCenter().post(kModeDidChangeNotification, this);
}

}  // namespace ui
