/*
 * Keeps the pad delegate reachable through one atomic pointer and shows the current background
 * picture in its image view. setInstance registers a delegate, or clears the slot with null. The
 * destructor clears the slot only if it still holds this object.
 */
#include "app/AppDelegate_Pad.h"

#include "platform/ui/ImageView.h"

std::atomic<AppDelegate_Pad*> AppDelegate_Pad::instance_{nullptr};

AppDelegate_Pad::~AppDelegate_Pad() {
  AppDelegate_Pad* self = this;
  // The exchange succeeds only while the slot still holds this object, so a delegate registered
  // later is left in place.
  instance_.compare_exchange_strong(self, nullptr);  // never leave a dangling instance
}

void AppDelegate_Pad::setInstance(AppDelegate_Pad* delegate) {
  instance_ = delegate;
  // installHandOuts runs only for a real delegate; passing null just clears the slot.
  if (delegate) installHandOuts();
}

void AppDelegate_Pad::showBackground() {
  // Without the image view nothing is shown.
  if (imgBgView_) imgBgView_->setImage(appBg());
}
