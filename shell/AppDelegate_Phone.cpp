/*
 * Launches the phone hub, which stores itself as the phone instance and tiles the background
 * picture as the window's pattern colour.
 */
#include "shell/AppDelegate_Phone.h"

#include "app/DataHelper.h"
#include "platform/ui/Color.h"
#include "platform/ui/Window.h"

AppDelegate_Phone::~AppDelegate_Phone() {
  forgetLaunched(this);  // never leave a dangling instance
}

// A null delegate only reaches setLaunched; hand-outs are installed only for a real one.
void AppDelegate_Phone::setInstance(AppDelegate_Phone* delegate) {
  setLaunched(false, delegate);
  if (delegate) installHandOuts();
}

bool AppDelegate_Phone::application_didFinishLaunchingWithOptions() {
  setUpAudioSession(true);
  createPlayerCore();
  applyStatusBarStyle();
  setInstance(this);
  createMediaLibrary();
  selectBgByIndex(DataHelper::getBgIndex());
  takeFreeSpace();
  createMenu();
  pushMenu();
  showNavigationController();
  hideExternalWindow(ui::Color::grayColor());
  return true;
}

void AppDelegate_Phone::showBackground() {
  if (!window()) return;
  // Without a picture the window turns clear, which drops any earlier pattern.
  window()->setBackgroundColor(appBg() ? ui::Color::colorWithPatternImage(appBg()) : ui::Color::clearColor());
}
