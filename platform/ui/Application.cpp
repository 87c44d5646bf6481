#include "platform/ui/Application.h"

#include <cmath>

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

Application& Application::sharedApplication() {
  static Application app;
  return app;
}

bool Application::openURL(const std::string& url) {
  if (url.empty()) return false;
  openedURLs_.push_back(url);
  return opener_ ? opener_(url) : true;
}

double rotationAngleFor(InterfaceOrientation orientation) {
  switch (orientation) {
    case InterfaceOrientation::LandscapeRight:
      return M_PI / 2;
    case InterfaceOrientation::LandscapeLeft:
      return -M_PI / 2;
    case InterfaceOrientation::PortraitUpsideDown:
      return M_PI;
    default:
      return 0;
  }
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation) {
  if (orientation == InterfaceOrientation::Unknown) return;
  orientation_ = orientation;
  Window* window = Window::keyWindow();
  if (!window) return;
  // The window stays as the screen is; its content turns and takes the
  // screen's size with the sides swapped for landscape.
  const Rect wb = window->bounds();
  const bool landscape =
      orientation == InterfaceOrientation::LandscapeLeft || orientation == InterfaceOrientation::LandscapeRight;
  const Size size = landscape ? Size{wb.height(), wb.width()} : wb.size;
  for (const auto& content : window->subviews()) {
    content->setTransform(AffineTransform::rotation(rotationAngleFor(orientation)));
    content->setBounds(Rect(0, 0, size.width, size.height));
    content->setCenter({wb.midX(), wb.midY()});
  }
}

void Application::setIdleTimerDisabled(bool disabled) {
  if (disabled == idleTimerDisabled_) return;
  idleTimerDisabled_ = disabled;
  if (idleObserver_) idleObserver_(disabled);
}

void Application::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (activityObserver_) activityObserver_(active);
}

ViewController* Application::firstResponderController() const { return firstResponder_.lock().get(); }

bool Application::deliverRemoteControlEvent(EventSubtype subtype, double timestamp) {
  if (!remoteControl_) return false;
  // Held for the call: the receiver may dismiss itself while handling it.
  const std::shared_ptr<ViewController> receiver = firstResponder_.lock();
  if (!receiver) return false;
  Event event(EventType::RemoteControl, subtype, timestamp);
  receiver->remoteControlReceivedWithEvent(&event);
  return true;
}

void Application::reset() {
  // A window host's observer outlives a reset of the flags, and hears it.
  setIdleTimerDisabled(false);
  auto observer = std::move(idleObserver_);
  *this = Application();
  idleObserver_ = std::move(observer);
}

}  // namespace ui
