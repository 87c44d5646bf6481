/*
 * Connects PlayerScreen to the concrete player: a factory making a VideoDisplayViewController, and
 * StreamPlay::engineAccepts as the stream check; forgetPlayerScreen clears both with null.
 */
#include "player/PlayerScreenSetup.h"

#include "app/PlayerScreen.h"
#include "player/StreamPlay.h"
#include "player/VideoDisplayViewController.h"

void registerPlayerScreen() {
  PlayerScreen::setFactory(
      [] { return std::static_pointer_cast<ui::ViewController>(std::make_shared<VideoDisplayViewController>()); });
  PlayerScreen::setStreamCheck(&StreamPlay::engineAccepts);
}

void forgetPlayerScreen() {
  PlayerScreen::setFactory(nullptr);
  PlayerScreen::setStreamCheck(nullptr);
}
