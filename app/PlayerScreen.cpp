/*
 * Keeps the registered factory and stream check in function-local statics; make and acceptsStream
 * fall back to null or false when none is set.
 */
#include "app/PlayerScreen.h"

#include "platform/ui/ViewController.h"

namespace {

// Set by the program's wiring at start-up; main thread only.
PlayerScreen::Factory& factory() {
  static PlayerScreen::Factory make;
  return make;
}

PlayerScreen::StreamCheck& streamCheck() {
  static PlayerScreen::StreamCheck check;
  return check;
}

}  // namespace

void PlayerScreen::setFactory(Factory make) { factory() = std::move(make); }

std::shared_ptr<ui::ViewController> PlayerScreen::make() { return factory() ? factory()() : nullptr; }

void PlayerScreen::setStreamCheck(StreamCheck check) { streamCheck() = std::move(check); }

bool PlayerScreen::acceptsStream(const std::string& address, std::string* why) {
  if (streamCheck()) return streamCheck()(address, why);
  // why is written only when the caller passed one.
  if (why) *why = "no player registered";
  return false;
}

// Null for null or any controller not deriving from PlayerScreen.
PlayerScreen* PlayerScreen::of(ui::ViewController* screen) { return dynamic_cast<PlayerScreen*>(screen); }
