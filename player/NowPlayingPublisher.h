#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/mediactl/NowPlayingInfo.h"

class MediaItem;
class VideoDisplayViewController;
namespace ui {
class Image;
}

// The now-playing information of the player screen's play, for the
// desktop's media controls.
class NowPlayingPublisher {
 public:
  // A stream has no length: it is shown as 30 hours.
  static constexpr int kStreamDurationSeconds = 108000;

  // Title, length (the stream length for a stream, else the item's) and
  // elapsed time (the seconds played for a stream, else the position).
  static mediactl::NowPlayingInfo infoFor(const MediaItem& item, int tickCount, float rate);
  // Publishes the screen's play, with the current picture as artwork
  // when there is one.
  static void publish(VideoDisplayViewController& screen);
  // The play paused or went on: the published information, when there is
  // one, takes the new rate and position (the picture is kept).
  static void playStateChanged(VideoDisplayViewController& screen, bool playing);
  // Nothing plays any more.
  static void clear();
  // The picture being shown: the system player's, else the video view's
  // when the engine draws; null for sound only.
  static std::shared_ptr<ui::Image> currentPicture(VideoDisplayViewController& screen);
  // Writes the picture as a PNG into the caches folder; its path.
  static std::optional<std::string> writeArtwork(const std::shared_ptr<ui::Image>& picture, const std::string& name);
};
