#pragma once

#include <functional>
#include <memory>

class MediaItem;
class VideoDisplayDelegate;
namespace ui {
class ViewController;
}

// The player screen as a screen that opens it sees it. The program's
// wiring registers what makes it, so the opening screen needs none of the
// player's classes. Main thread only.
class PlayerScreen {
 public:
  using Factory = std::function<std::shared_ptr<ui::ViewController>()>;

  virtual ~PlayerScreen() = default;

  // The screen told when a play ends; not owned, null forgets it.
  virtual void setVideoDelegate(VideoDisplayDelegate* delegate) = 0;
  // Plays `item` from its stored position once the screen is shown.
  virtual void StartPlayvideoUsingTimer(std::shared_ptr<MediaItem> item) = 0;

  static void setFactory(Factory make);
  // A new player screen (a view controller that is a PlayerScreen); null
  // when no factory is registered.
  static std::shared_ptr<ui::ViewController> make();
  // The player side of a screen make() made; null for any other screen.
  static PlayerScreen* of(ui::ViewController* screen);
};
