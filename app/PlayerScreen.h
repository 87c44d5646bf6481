#pragma once

#include <functional>
#include <memory>
#include <string>

class MediaItem;
class ResourceObject;
class VideoDisplayDelegate;
namespace ui {
class ViewController;
}

// The player screen as a screen that opens it sees it. The program's
// wiring registers what makes it and which stream addresses it can open,
// so the opening screen needs none of the player's classes. Main thread
// only.
class PlayerScreen {
 public:
  using Factory = std::function<std::shared_ptr<ui::ViewController>()>;
  using StreamCheck = std::function<bool(const std::string& address, std::string* why)>;

  virtual ~PlayerScreen() = default;

  // The screen told when a play ends; not owned, null forgets it.
  virtual void setVideoDelegate(VideoDisplayDelegate* delegate) = 0;
  virtual VideoDisplayDelegate* videoDelegate() const = 0;
  // Plays `item` from its stored position once the screen is shown.
  virtual void StartPlayvideoUsingTimer(std::shared_ptr<MediaItem> item) = 0;
  // Plays a stream record (a link of the stream page, a favourite).
  virtual void StartPlayStreamVideo(std::shared_ptr<ResourceObject> record) = 0;

  static void setFactory(Factory make);
  // A new player screen (a view controller that is a PlayerScreen); null
  // when no factory is registered.
  static std::shared_ptr<ui::ViewController> make();
  // The player side of a screen make() made; null for any other screen.
  static PlayerScreen* of(ui::ViewController* screen);

  static void setStreamCheck(StreamCheck check);
  // Whether the player can open `address` as a stream (`why` says why
  // not); false when no check is registered.
  static bool acceptsStream(const std::string& address, std::string* why);
};
