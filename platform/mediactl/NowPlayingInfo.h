#pragma once

#include <optional>
#include <string>

namespace mediactl {

// What the desktop's media controls show of the current play.
struct NowPlayingInfo {
  std::string title;
  double durationSeconds = 0;
  double elapsedSeconds = 0;               // at the moment it was published
  float playbackRate = 1.0f;               // 0 while paused
  std::optional<std::string> artworkPath;  // a PNG file
  bool operator==(const NowPlayingInfo&) const = default;
};

}  // namespace mediactl
