#pragma once

namespace ui {
class Toolbar;
class ViewController;
}  // namespace ui

// What the settings page needs of the screen that hosts it (the library
// screen shows it as one of its pages): a controller to push the subtitle
// style screen on (its navigation controller) and to present the passcode
// screen from, the bar the reset question rises from, and its Back button.
class SettingPageHost {
 public:
  virtual ~SettingPageHost() = default;
  virtual ui::ViewController& hostController() = 0;
  // Null when the host has no bar: the question then rises over the page.
  virtual ui::Toolbar* hostToolBar() = 0;
  // Shows (true) or hides the host's Back button.
  virtual void showBackBtn(bool show) = 0;
};
