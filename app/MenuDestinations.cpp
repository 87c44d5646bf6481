/*
 * Holds one factory per menu destination in a single registry that the set calls fill and the make
 * calls consult. Each make or page call first checks that its function is set, so an unregistered
 * destination yields null or does nothing.
 */
#include "app/MenuDestinations.h"

namespace {

struct Registry {
  MenuDestinations::ScreenFactory library;
  MenuDestinations::PageSetter libraryPage;
  MenuDestinations::ScreenFactory stream;
  MenuDestinations::PasscodeFactory passcode;
};

Registry& registry() {
  // A function-local static, built on first use, so registering does not depend on the order in
  // which other statics are initialised.
  static Registry r;
  return r;
}

}  // namespace

void MenuDestinations::setLibraryScreen(ScreenFactory make, PageSetter setPage) {
  registry().library = std::move(make);
  // The screen factory and its page setter are stored together, so they are always registered as a
  // pair.
  registry().libraryPage = std::move(setPage);
}

void MenuDestinations::setStreamPage(ScreenFactory make) { registry().stream = std::move(make); }

void MenuDestinations::setPasscodePrompt(PasscodeFactory make) { registry().passcode = std::move(make); }

// Assigning a fresh Registry empties all four functions at once.
void MenuDestinations::reset() { registry() = Registry(); }

std::shared_ptr<ui::ViewController> MenuDestinations::makeLibraryScreen() {
  return registry().library ? registry().library() : nullptr;
}

void MenuDestinations::setLibraryPage(ui::ViewController& libraryScreen, int curViewIndex) {
  if (registry().libraryPage) registry().libraryPage(libraryScreen, curViewIndex);
}

std::shared_ptr<ui::ViewController> MenuDestinations::makeStreamPage() {
  return registry().stream ? registry().stream() : nullptr;
}

std::shared_ptr<ui::ViewController> MenuDestinations::makePasscodePrompt(const PasscodeRequest& request) {
  return registry().passcode ? registry().passcode(request) : nullptr;
}

bool MenuDestinations::hasPasscodePrompt() { return static_cast<bool>(registry().passcode); }
