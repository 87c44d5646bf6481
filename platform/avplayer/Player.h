#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/avplayer/Pipeline.h"
#include "platform/avplayer/VideoFrame.h"

namespace avplayer {

// A media player for one item over the system's media framework, which the
// playback module brings in on first use (see PlaybackModule). Frames are
// decoded to RGBA; the view that shows the player draws the latest one.
// Status and end-of-item reach their observers on the main run loop.
//
// The item prerolls (paused) as soon as the player is made; when that is
// done the status becomes ReadyToPlay and the duration is known. A seek or
// rate asked before then is applied when ready.
class Player : private PipelineListener {
 public:
  enum class Status { Unknown, ReadyToPlay, Failed };

  // `address` is checked by UriPolicy::shared(); a refused one, or a
  // missing playback module, gives a player whose status is Failed.
  static std::shared_ptr<Player> create(const std::string& address);
  ~Player() override;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  Status status() const { return status_.load(); }
  const std::string& error() const { return error_; }
  void setStatusObserver(std::function<void(Status)> observer);
  // Called once when the item plays to its end.
  void setEndObserver(std::function<void()> observer);
  // Called on a streaming thread for each new picture; keep it short.
  void setFrameObserver(std::function<void()> observer);

  void play();   // at the last non-zero rate (1.0 at first)
  void pause();  // rate 0
  // 0 pauses; any other rate plays at that speed with the pitch kept.
  void setRate(float rate);
  float rate() const { return rate_.load(); }

  void seekTo(double seconds);
  double currentTime() const;
  // Seconds; 0 while unknown and for live streams.
  double duration() const;

  // The amplitude the item's sound is played at: the output volume's
  // (audio::OutputVolume), followed as it changes.
  double volume() const;

  bool hasVideo() const;
  void setVideoEnabled(bool enabled);
  VideoFramePtr latestFrame() const;

 private:
  explicit Player(std::string uri);
  void fail(const std::string& why);
  void pipelineEvent(Event event, const std::string& error) override;
  void pipelineFrame(VideoFramePtr frame, bool prerolled) override;
  void handleEvents();
  void becameReady();
  void applyRate(float rate, std::optional<double> position);
  void postToMain(std::function<void()> fn);
  void applyOutputVolume();

  const std::string uri_;
  std::string error_;
  std::unique_ptr<Pipeline> pipeline_;
  uint64_t volumeObserver_ = 0;
  std::weak_ptr<Player> self_;

  std::atomic<Status> status_{Status::Unknown};
  std::atomic<float> rate_{0.0f};
  float playRate_ = 1.0f;              // the rate play() resumes at
  std::optional<double> pendingSeek_;  // asked before ready
  bool pendingPlay_ = false;
  bool endReported_ = false;

  mutable std::mutex mutex_;  // guards the observers and the latest frame
  std::function<void(Status)> statusObserver_;
  std::function<void()> endObserver_;
  std::function<void()> frameObserver_;
  VideoFramePtr latestFrame_;

  // Events on their way to the main thread: whichever thread reports one
  // (a streaming thread mostly) pushes it, the main thread pops it.
  std::mutex inboxMutex_;
  std::deque<std::pair<Event, std::string>> inbox_;
};

}  // namespace avplayer
