#include "platform/ui/Application.h"

#include <cmath>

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
    case InterfaceOrientation::LandscapeRight: return M_PI / 2;
    case InterfaceOrientation::LandscapeLeft: return -M_PI / 2;
    case InterfaceOrientation::PortraitUpsideDown: return M_PI;
    default: return 0;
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

void Application::reset() { *this = Application(); }

}  // namespace ui
