/*
 * Launches the pad hub, which stores itself as the pad instance and shows the background picture
 * in an image view kept behind every screen of the window.
 */
#include "shell/AppDelegate_Pad.h"

#include "app/DataHelper.h"
#include "app/TiledImageView.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

AppDelegate_Pad::~AppDelegate_Pad() {
  forgetLaunched(this);  // never leave a dangling instance
}

void AppDelegate_Pad::setInstance(AppDelegate_Pad* delegate) {
  setLaunched(true, delegate);
  if (delegate) installHandOuts();
}

bool AppDelegate_Pad::application_didFinishLaunchingWithOptions() {
  setUpAudioSession(false);
  createPlayerCore();
  applyStatusBarStyle();
  setInstance(this);
  createMediaLibrary();
  takeFreeSpace();
  // The background picture lies behind every screen, in a view of its own.
  if (!imgBgView_ && window()) {
    // The view takes the window's bounds and resizes with it, so the picture covers the whole
    // window; index 0 puts it beneath every subview added later.
    imgBgView_ = std::make_shared<TiledImageView>(window()->bounds());
    imgBgView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    window()->insertSubview_atIndex(imgBgView_, 0);
  }
  createMenu();
  showNavigationController();
  pushMenu();
  selectBgByIndex(DataHelper::getBgIndex());
  hideExternalWindow(ui::Color::blackColor());
  return true;
}

void AppDelegate_Pad::showBackground() {
  // Before launch creates the view, showing the background does nothing.
  if (imgBgView_) imgBgView_->setImage(appBg());
}
