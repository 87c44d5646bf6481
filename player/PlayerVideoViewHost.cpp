/*
 * Answers EAGLViewHost's questions from app globals: the decoder from AppConfig, the screen-lock
 * setting from DataHelper, and rotation forwarded to the launched AppHub. install registers one
 * shared instance as current.
 */
#include "player/PlayerVideoViewHost.h"

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "app/DataHelper.h"

AvDecoderLib* PlayerVideoViewHost::decoder() { return AppConfig::getDecoder(); }

bool PlayerVideoViewHost::useScreenLock() { return DataHelper::useScreenLock(); }

void PlayerVideoViewHost::setCurRotatation(int orientation) {
  // Nothing happens when no hub is returned.
  if (AppHub* phone = AppHub::launched(false)) phone->setCurRotatation(orientation);
}

void PlayerVideoViewHost::install() {
  // A function-local static: it lives until exit, and repeated installs register the same object.
  static PlayerVideoViewHost host;
  EAGLViewHost::setCurrent(&host);
}
