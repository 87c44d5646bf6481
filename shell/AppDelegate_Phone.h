#pragma once

#include "shell/LaunchedHub.h"

// The hub on a phone: the background picture tiles the main window.
class AppDelegate_Phone : public LaunchedHub {
 public:
  AppDelegate_Phone() = default;
  ~AppDelegate_Phone() override;

  // The delegate stored at launch; null when the program runs as a pad.
  static AppDelegate_Phone* getInstance() { return static_cast<AppDelegate_Phone*>(launched(false)); }
  // Start-up stores the launched delegate (null forgets it).
  static void setInstance(AppDelegate_Phone* delegate);

  bool application_didFinishLaunchingWithOptions() override;

 protected:
  void showBackground() override;
};
