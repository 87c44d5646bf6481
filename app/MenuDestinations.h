#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

// The screens the main menu opens, each made by a factory its own screen
// registers at start-up. A destination with no factory makes nothing, and
// the menu's button for it then does nothing. Main thread only.
class MenuDestinations {
 public:
  using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
  // Shows a page of the library screen: 0 file list, 3 Wi-Fi transfer,
  // 4 settings (other indices show no page).
  using PageSetter = std::function<void(ui::ViewController& libraryScreen, int curViewIndex)>;

  // What the application passcode prompt is made with.
  struct PasscodeRequest {
    std::string title;
    std::string message;
    std::string errorText;
    // Answers whether the entered code is the stored one.
    std::function<bool(const std::string& code)> verify;
  };
  // Makes the passcode screen (verify mode, no cancel).
  using PasscodeFactory = std::function<std::shared_ptr<ui::ViewController>(const PasscodeRequest&)>;

  static void setLibraryScreen(ScreenFactory make, PageSetter setPage);
  static void setStreamPage(ScreenFactory make);
  static void setPasscodePrompt(PasscodeFactory make);
  // Forgets every factory (tests).
  static void reset();

  // Null when no factory is registered (or it made nothing).
  static std::shared_ptr<ui::ViewController> makeLibraryScreen();
  static void setLibraryPage(ui::ViewController& libraryScreen, int curViewIndex);
  static std::shared_ptr<ui::ViewController> makeStreamPage();
  static std::shared_ptr<ui::ViewController> makePasscodePrompt(const PasscodeRequest& request);
  static bool hasPasscodePrompt();
};
