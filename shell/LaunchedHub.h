#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/AppHub.h"

class MenuViewController;

// The hub as the launched program has it, the base of both delegates: it
// makes the player core, the media library and the menu, answers the
// screens' rescans and saves the library at the end. Screens see only
// AppHub; this is what links them to the library's and the menu's classes.
// Main thread only.
class LaunchedHub : public AppHub {
 public:
  ~LaunchedHub() override;

  void applicationWillTerminate() override;
  void refreshMediaDataWithDirectory(const std::optional<std::string>& directory) override;
  void reloadMediaDataWithDirectory(const std::optional<std::string>& directory) override;

  // The main menu made at launch.
  const std::shared_ptr<MenuViewController>& menuViewController() const { return menu_; }

  // Points DataHelper's media-library hand-out and the video view's host
  // (EAGLViewHost) at the launched hub.
  static void installHandOuts();

 protected:
  LaunchedHub() = default;

  void createPlayerCore();
  void createMediaLibrary();
  // Makes the navigation controller (its own bar hidden: the screens draw
  // theirs) when there is none, and the menu.
  void createMenu();
  void pushMenu();

 private:
  std::shared_ptr<MenuViewController> menu_;
};
