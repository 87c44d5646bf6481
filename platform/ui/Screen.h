#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

struct ScreenMode {
  Size size;  // pixels
  double pixelAspectRatio = 1;
  bool operator==(const ScreenMode&) const = default;
};

// A display: the device's own (main) screen, or an external one that tests
// (or a second monitor) connect. Connecting and disconnecting post
// kDidConnectNotification / kDidDisconnectNotification with the Screen*.
class Screen {
 public:
  static constexpr const char* kDidConnectNotification = "UIScreenDidConnectNotification";
  static constexpr const char* kDidDisconnectNotification = "UIScreenDidDisconnectNotification";
  static constexpr const char* kModeDidChangeNotification = "UIScreenModeDidChangeNotification";
  static constexpr const char* kBrightnessDidChangeNotification = "UIScreenBrightnessDidChangeNotification";

  static Screen& mainScreen();
  // The main screen first, then the external ones in connection order.
  static std::vector<Screen*> screens();
  static Screen* connectExternalScreen(std::vector<ScreenMode> modes);
  static void disconnectExternalScreen(Screen* screen);
  static void disconnectAllExternalScreens();

  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds) { bounds_ = bounds; }
  double scale() const { return scale_; }
  void setScale(double s) { scale_ = s > 0 ? s : 1; }
  // 0.0 to 1.0. A desktop has no backlight to turn down, so a window on a
  // screen below 1.0 is drawn under a dimming layer (Window::dimmingAlpha).
  // A change posts kBrightnessDidChangeNotification with the Screen*.
  double brightness() const { return brightness_; }
  void setBrightness(double b);

  // How many pictures a second the display shows (its refresh); 60 until
  // the window host reads the real display's. Read from any thread (the
  // video's pacing), set on the main thread.
  int maximumFramesPerSecond() const { return maximumFramesPerSecond_.load(std::memory_order_relaxed); }
  // 0 or less: not known, the model value.
  void setMaximumFramesPerSecond(int hz);

  const std::vector<ScreenMode>& availableModes() const { return modes_; }
  const ScreenMode& currentMode() const { return current_; }
  void setCurrentMode(const ScreenMode& mode);

 private:
  Rect bounds_{0, 0, 768, 1024};
  double scale_ = 1;
  double brightness_ = 1;
  static constexpr int kModelFramesPerSecond = 60;
  std::atomic<int> maximumFramesPerSecond_{kModelFramesPerSecond};
  std::vector<ScreenMode> modes_;
  ScreenMode current_;
};

}  // namespace ui
