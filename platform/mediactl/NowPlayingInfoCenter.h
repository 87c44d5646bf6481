#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/mediactl/NowPlayingInfo.h"

namespace mediactl {

// The now-playing information of the program: the player publishes it,
// the desktop's media-controls service (MprisService) reads it. Publishing
// works with no service running, so the player never depends on a bus.
//
// Threads: set on the main thread; read from any (the service answers on
// a thread of its own). The info and its generation are guarded by mutex_.
class NowPlayingInfoCenter {
 public:
  using Clock = std::chrono::steady_clock;

  static NowPlayingInfoCenter& defaultCenter();

  // nullopt: nothing plays.
  void setNowPlayingInfo(std::optional<NowPlayingInfo> info);
  std::optional<NowPlayingInfo> nowPlayingInfo() const;
  // Raised by every publication, so a listener can tell a new track.
  uint64_t generation() const;
  // The elapsed time now: the published one moved on at the published
  // rate since it was published, never past the duration when one is known.
  double currentElapsedSeconds() const;

  // One listener, told (on the publishing thread) after each change.
  void setObserver(std::function<void()> observer);

 private:
  mutable std::mutex mutex_;
  std::optional<NowPlayingInfo> info_;
  Clock::time_point publishedAt_;
  uint64_t generation_ = 0;
  std::function<void()> observer_;
};

}  // namespace mediactl
