#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Touch.h"

namespace ui {

class ViewController;

enum class InterfaceOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeRight = 3,
  LandscapeLeft = 4
};
enum InterfaceOrientationMask : unsigned {
  InterfaceOrientationMaskPortrait = 1 << 1,
  InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
  InterfaceOrientationMaskLandscapeRight = 1 << 3,
  InterfaceOrientationMaskLandscapeLeft = 1 << 4,
  InterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
  InterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
};
enum class StatusBarStyle { Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };

// The running application's flags and services. Main thread only.
class Application {
 public:
  static Application& sharedApplication();

  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle style) { statusBarStyle_ = style; }
  // Height of the status bar while shown, in points.
  double statusBarHeight() const { return statusBarHidden_ ? 0 : 20; }

  // While disabled the display does not blank or lock (a window host
  // holds the desktop's screen saver off).
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled);
  // Told of every change of the flag; a window host sets one.
  void setIdleTimerObserver(std::function<void(bool disabled)> observer) { idleObserver_ = std::move(observer); }

  // Whether the application is in the foreground: a window host clears it
  // when its window loses the keyboard focus and sets it when the focus
  // comes back. The observer hears every change (never a repeat).
  bool isActive() const { return active_; }
  void setActive(bool active);
  void setActivityObserver(std::function<void(bool active)> observer) { activityObserver_ = std::move(observer); }

  // Counted: input is ignored until every begin has its end.
  void beginIgnoringInteractionEvents() { ++ignoring_; }
  void endIgnoringInteractionEvents() {
    if (ignoring_ > 0) --ignoring_;
  }
  bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

  // Records the address and hands it to the opener (a window host sets one
  // that starts the desktop's handler). Answers false for an empty address.
  bool openURL(const std::string& url);
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }
  void setURLOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }

  // The interface's orientation; setting it turns the key window's content.
  InterfaceOrientation statusBarOrientation() const { return orientation_; }
  void setStatusBarOrientation(InterfaceOrientation orientation);

  bool isReceivingRemoteControlEvents() const { return remoteControl_; }
  void beginReceivingRemoteControlEvents() { remoteControl_ = true; }
  void endReceivingRemoteControlEvents() { remoteControl_ = false; }

  // The one way in for remote-control commands, whatever their source (the
  // window's media keys, a desktop media controller; such a source posts to
  // the main thread first). While the application receives them, the event
  // goes to the controller that is first responder
  // (ViewController::becomeFirstResponder). Answers whether one got it.
  // Main thread.
  bool deliverRemoteControlEvent(EventSubtype subtype, double timestamp = 0);
  // The controller that receives them; null when none (or it is gone).
  ViewController* firstResponderController() const;
  // Kept weakly: a controller that goes away stops receiving.
  void setFirstResponderController(std::weak_ptr<ViewController> controller) {
    firstResponder_ = std::move(controller);
  }

  // Back to the state of a new process (tests).
  void reset();

 private:
  bool statusBarHidden_ = false;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  bool idleTimerDisabled_ = false;
  std::function<void(bool)> idleObserver_;
  bool active_ = true;
  std::function<void(bool)> activityObserver_;
  int ignoring_ = 0;
  std::vector<std::string> openedURLs_;
  std::function<bool(const std::string&)> opener_;
  InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
  bool remoteControl_ = false;
  std::weak_ptr<ViewController> firstResponder_;
};

// The rotation, in radians, that shows content upright in `orientation`.
double rotationAngleFor(InterfaceOrientation orientation);

}  // namespace ui
