/*
 * Keeps the phone delegate reachable through one atomic pointer and shows the background picture
 * as the window's tiled background colour. It registers and unregisters the same way as the pad
 * delegate.
 */
#include "app/AppDelegate_Phone.h"

#include "platform/ui/Color.h"
#include "platform/ui/Window.h"

std::atomic<AppDelegate_Phone*> AppDelegate_Phone::instance_{nullptr};

AppDelegate_Phone::~AppDelegate_Phone() {
  AppDelegate_Phone* self = this;
  // The exchange succeeds only while the slot still holds this object, so a newer delegate's
  // registration survives.
  instance_.compare_exchange_strong(self, nullptr);  // never leave a dangling instance
}

void AppDelegate_Phone::setInstance(AppDelegate_Phone* delegate) {
  instance_ = delegate;
  if (delegate) installHandOuts();
}

void AppDelegate_Phone::showBackground() {
  if (!window()) return;
  // A pattern colour repeats the picture across the window; with no picture selected the window
  // becomes clear.
  window()->setBackgroundColor(appBg() ? ui::Color::colorWithPatternImage(appBg()) : ui::Color::clearColor());
}
