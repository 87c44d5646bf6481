#pragma once

#include <optional>
#include <string>

#include "app/AppHub.h"

namespace testsupport {

// The hub a screen test registers where the launched program registers its
// own: it answers the screens' rescans and the save at the end over the
// media library the test gives it, and hands that library out through
// DataHelper as the launched hub does, so a screen's tests need none of the
// other screens. Nothing is launched (the test sets the objects it needs)
// and nothing is shown (the screens draw the background picture
// themselves). Main thread only.
class TestHub : public AppHub {
 public:
  TestHub() = default;
  ~TestHub() override;

  // Registers `hub` as the hub launched for a pad or a phone (null forgets
  // it) and points DataHelper's media-library hand-out at the hub of the
  // current device kind.
  static void setInstance(bool pad, TestHub* hub);

  // There is no launch in a test: answers false, having done nothing.
  bool application_didFinishLaunchingWithOptions() override { return false; }
  void applicationWillTerminate() override;
  void refreshMediaDataWithDirectory(const std::optional<std::string>& directory) override;
  // Rescans without asking the player core whether a file plays: the
  // screens themselves only ask for refreshMediaDataWithDirectory.
  void reloadMediaDataWithDirectory(const std::optional<std::string>& directory) override;

 protected:
  void showBackground() override {}
};

}  // namespace testsupport
