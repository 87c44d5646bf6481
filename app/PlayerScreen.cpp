#include "app/PlayerScreen.h"

#include "platform/ui/ViewController.h"

namespace {

// Set by the program's wiring at start-up; main thread only.
PlayerScreen::Factory& factory() {
  static PlayerScreen::Factory make;
  return make;
}

}  // namespace

void PlayerScreen::setFactory(Factory make) { factory() = std::move(make); }

std::shared_ptr<ui::ViewController> PlayerScreen::make() { return factory() ? factory()() : nullptr; }

PlayerScreen* PlayerScreen::of(ui::ViewController* screen) { return dynamic_cast<PlayerScreen*>(screen); }
