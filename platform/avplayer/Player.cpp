/*
 * Player drives a Pipeline made by the playback module and turns its reports into main-loop
 * callbacks. Streaming threads call pipelineEvent, which queues the event in inbox_ and posts
 * handleEvents to the main run loop; pipelineFrame stores the frame under mutex_ and calls the
 * frame observer on the spot. Rate and seek requests made before the first Prerolled are held and
 * applied by becameReady. Posted tasks hold only a weak pointer, so tasks for a player already
 * gone do nothing.
 */
#include "platform/avplayer/Player.h"

#include <algorithm>

#include "platform/audio/OutputVolume.h"
#include "platform/audio/SdlSink.h"
#include "platform/avplayer/PlaybackModule.h"
#include "platform/avplayer/UriPolicy.h"
#include "platform/base/Logger.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UrlText.h"

namespace avplayer {
namespace {

const base::Logger log("avplayer");

}  // namespace

std::shared_ptr<Player> Player::create(const std::string& address) {
  std::string why;
  std::string uri = UriPolicy::shared().check(address, &why);
  std::shared_ptr<Player> player(new Player(uri));
  // self_ must be set before fail() or makePipeline, because the tasks they post capture it as
  // their weak handle.
  player->self_ = player;
  if (uri.empty()) {
    log.warn("refused to open %s: %s", base::url::withoutCredentials(address).c_str(), why.c_str());
    player->fail(why);
    return player;
  }
  const PlaybackModule* module = PlaybackModule::shared(&why);
  // The player itself is the listener, which is why the destructor resets the pipeline first.
  if (module) player->pipeline_ = module->makePipeline(uri, audio::SdlSink::soundLikelyAvailable(), *player, &why);
  if (!player->pipeline_) {
    log.error("cannot open %s: %s", base::url::withoutCredentials(address).c_str(), why.c_str());
    player->fail(why);
    return player;
  }
  player->applyOutputVolume();
  player->volumeObserver_ = base::NotificationCenter::defaultCenter().addObserver(
      player.get(), audio::OutputVolume::kDidChangeNotification,
      [p = player.get()](const base::Notification&) { p->applyOutputVolume(); });
  // Without a main loop postToMain drops every task, so no status or end callback ever arrives.
  if (!base::RunLoop::main()) log.error("no main run loop: player events will not be delivered");
  return player;
}

Player::Player(std::string uri) : uri_(std::move(uri)) {}

Player::~Player() {
  if (volumeObserver_) base::NotificationCenter::defaultCenter().removeObserver(volumeObserver_);
  // Stops every streaming thread first: none can report to a half-gone player.
  pipeline_.reset();
}

// Failed from the start: the observer hears it on the main loop, as it
// would a later failure.
void Player::fail(const std::string& why) {
  error_ = why;
  status_ = Status::Failed;
  // Posted, and the observer read only when the task runs, so a caller can set its observer after
  // create() returns and still hear the failure.
  postToMain([weak = self_] {
    if (auto p = weak.lock()) {
      std::function<void(Status)> observer;
      {
        // Copied under the lock and called outside it, so the observer may replace observers
        // without deadlocking.
        std::lock_guard lock(p->mutex_);
        observer = p->statusObserver_;
      }
      if (observer) observer(Status::Failed);
    }
  });
}

void Player::applyOutputVolume() {
  // The pipeline's volume is a linear amplitude, as the sound device's gain is.
  pipeline_->setVolume(audio::OutputVolume::amplitudeFor(audio::OutputVolume::shared().volume()));
}

double Player::volume() const { return pipeline_ ? pipeline_->volume() : 0; }

void Player::postToMain(std::function<void()> fn) {
  if (base::RunLoop* loop = base::RunLoop::main()) loop->post(std::move(fn));
}

void Player::pipelineFrame(VideoFramePtr frame, bool prerolled) {
  std::function<void()> observer;
  {
    std::lock_guard lock(mutex_);
    if (frame) latestFrame_ = std::move(frame);
    // The prerolled frame updates latestFrame_ but wakes no observer.
    if (!prerolled) observer = frameObserver_;
  }
  if (observer) observer();
}

void Player::pipelineEvent(Event event, const std::string& error) {
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.emplace_back(event, error);
  }
  postToMain([weak = self_] {
    if (auto self = weak.lock()) self->handleEvents();
  });
}

void Player::handleEvents() {
  // Keeps this player alive while observers run: one may drop the last owner.
  std::shared_ptr<Player> keep = self_.lock();
  for (;;) {
    std::pair<Event, std::string> next;
    {
      std::lock_guard lock(inboxMutex_);
      if (inbox_.empty()) break;
      next = std::move(inbox_.front());
      inbox_.pop_front();
    }
    switch (next.first) {
      case Event::Prerolled:
        if (status_ == Status::Unknown) becameReady();
        break;
      case Event::Ended: {
        // Ended is reported once, until seekTo clears the flag.
        if (endReported_) break;
        endReported_ = true;
        std::function<void()> observer;
        {
          std::lock_guard lock(mutex_);
          observer = endObserver_;
        }
        if (observer) observer();
        break;
      }
      case Event::Failed: {
        // Each Failed updates error_ and is logged, but the observer hears only the first change
        // to Failed.
        error_ = next.second.empty() ? "playback error" : next.second;
        log.warn("%s: %s", base::url::withoutCredentials(uri_).c_str(), error_.c_str());
        if (status_ != Status::Failed) {
          status_ = Status::Failed;
          std::function<void(Status)> observer;
          {
            std::lock_guard lock(mutex_);
            observer = statusObserver_;
          }
          if (observer) observer(Status::Failed);
        }
        break;
      }
    }
  }
}

void Player::becameReady() {
  // Status is set before the observer runs, so any rate or seek call it makes is applied rather
  // than held.
  status_ = Status::ReadyToPlay;
  if (pendingSeek_ || pendingPlay_) {
    const auto position = pendingSeek_;
    pendingSeek_.reset();
    if (pendingPlay_) {
      pendingPlay_ = false;
      applyRate(playRate_, position);
    } else {
      // A held seek with no held play seeks to that position and stays paused.
      applyRate(0.0f, position);
    }
  }
  std::function<void(Status)> observer;
  {
    std::lock_guard lock(mutex_);
    observer = statusObserver_;
  }
  if (observer) observer(Status::ReadyToPlay);
}

void Player::setStatusObserver(std::function<void(Status)> observer) {
  std::lock_guard lock(mutex_);
  statusObserver_ = std::move(observer);
}

void Player::setEndObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  endObserver_ = std::move(observer);
}

void Player::setFrameObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  frameObserver_ = std::move(observer);
}

void Player::play() { setRate(playRate_); }

void Player::pause() { setRate(0.0f); }

void Player::setRate(float rate) {
  // A rate of 0 leaves playRate_ alone, so play() after pause() resumes the last speed.
  if (rate != 0.0f) playRate_ = rate;
  if (status_ != Status::ReadyToPlay) {
    // Before ready only the latest request counts: pause() after play() cancels the held play.
    pendingPlay_ = rate != 0.0f;
    rate_ = rate;
    return;
  }
  applyRate(rate, std::nullopt);
}

// Plays at `rate` (0: paused), from `position` when given. A change of
// speed is a flushing seek from where playback is, at the new rate.
void Player::applyRate(float rate, std::optional<double> position) {
  if (!pipeline_) return;
  const float previous = rate_.exchange(rate);
  // A seek needs a non-zero rate: when pausing it uses the previous rate, or 1.0 when there was
  // none.
  const float seekRate = rate != 0.0f ? rate : (previous != 0.0f ? previous : 1.0f);
  const bool speedChanged = rate != 0.0f && previous != 0.0f && rate != previous;
  // Starting from rest at a rate other than 1.0 needs a seek, e.g. play at 2.0 from pause; a start
  // at 1.0 only sets the pipeline playing.
  const bool firstPlayAtOtherSpeed = rate != 0.0f && previous == 0.0f && rate != 1.0f;
  if (position || speedChanged || firstPlayAtOtherSpeed)
    pipeline_->seek(seekRate, std::max(0.0, position ? *position : currentTime()));
  pipeline_->setPlaying(rate != 0.0f);
}

void Player::seekTo(double seconds) {
  if (status_ != Status::ReadyToPlay) {
    pendingSeek_ = std::max(0.0, seconds);
    return;
  }
  endReported_ = false;
  // rate_ is kept, so a seek while paused stays paused and one while playing keeps its speed.
  applyRate(rate_, std::max(0.0, seconds));
}

double Player::currentTime() const {
  if (pendingSeek_) return *pendingSeek_;
  return pipeline_ ? std::max(0.0, pipeline_->position()) : 0;
}

double Player::duration() const { return status_ == Status::ReadyToPlay && pipeline_ ? pipeline_->duration() : 0; }

bool Player::hasVideo() const { return pipeline_ && pipeline_->videoStreams() > 0; }

void Player::setVideoEnabled(bool enabled) {
  if (pipeline_) pipeline_->setVideoEnabled(enabled);
}

VideoFramePtr Player::latestFrame() const {
  std::lock_guard lock(mutex_);
  return latestFrame_;
}

}  // namespace avplayer
