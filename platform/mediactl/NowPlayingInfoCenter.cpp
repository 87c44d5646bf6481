/*
 * Keeps the latest now-playing information, its publish time and a generation counter under one
 * mutex, and calls a single observer after each publication.
 */
#include "platform/mediactl/NowPlayingInfoCenter.h"

#include <algorithm>

namespace mediactl {

NowPlayingInfoCenter& NowPlayingInfoCenter::defaultCenter() {
  static NowPlayingInfoCenter center;
  return center;
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info) {
  std::function<void()> observer;
  {
    std::lock_guard lock(mutex_);
    info_ = std::move(info);
    publishedAt_ = Clock::now();
    ++generation_;
    // The observer is copied under the lock and called after the lock is released, so it can read
    // the center again without deadlock.
    observer = observer_;
  }
  if (observer) observer();
}

std::optional<NowPlayingInfo> NowPlayingInfoCenter::nowPlayingInfo() const {
  std::lock_guard lock(mutex_);
  return info_;
}

uint64_t NowPlayingInfoCenter::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

double NowPlayingInfoCenter::currentElapsedSeconds() const {
  std::lock_guard lock(mutex_);
  if (!info_) return 0;
  const double since = std::chrono::duration<double>(Clock::now() - publishedAt_).count();
  // Example: 10 s published at rate 1.5 and read 4 s later gives 16 s, capped at a known duration;
  // a rate of 0 or below freezes it.
  const double elapsed = info_->elapsedSeconds + since * std::max(0.0f, info_->playbackRate);
  return info_->durationSeconds > 0 ? std::min(elapsed, info_->durationSeconds) : elapsed;
}

void NowPlayingInfoCenter::setObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

}  // namespace mediactl
