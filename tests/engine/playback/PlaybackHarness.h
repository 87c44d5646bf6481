#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/AvDecoderLib.h"
#include "engine/MediaPreview.h"
#include "engine/PlayRequest.h"
#include "platform/audio/AudioSink.h"
#include "platform/base/PlayClock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/VirtualPlayClock.h"
#include "tests/support/PlayClockDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/HeadlessParent.h"

namespace playtest {

// What a recording sink played, with the time (on the play's clock) at
// which each piece started to be heard. Outlives the sink (which the queue owns).
class Recording {
 public:
  struct Piece {
    int64_t atUs = 0;
    uint64_t offset = 0;  // bytes played before it
    uint32_t size = 0;
  };
  void setFormat(const audio::StreamFormat& format);
  void add(int64_t atUs, const uint8_t* data, size_t size);
  audio::StreamFormat format() const;
  std::vector<int16_t> samples() const;
  std::vector<Piece> pieces() const;

 private:
  mutable std::mutex mutex_;
  audio::StreamFormat format_;
  std::vector<uint8_t> bytes_;
  std::vector<Piece> pieces_;
};

// A sink that plays through `inner` (which sets the pace) and keeps what
// it played in a Recording, timed on `clock`.
class RecordingSink : public audio::AudioSink {
 public:
  RecordingSink(std::shared_ptr<Recording> recording, std::unique_ptr<audio::AudioSink> inner,
                const base::PlayClock& clock)
      : inner_(std::move(inner)), recording_(std::move(recording)), clock_(clock) {}
  bool open(const audio::StreamFormat& format) override;
  size_t play(const uint8_t* data, size_t size, audio::Interrupter& interrupter) override;
  size_t playFiller(const uint8_t* data, size_t size, audio::Interrupter& interrupter) override;
  void idle() override { inner_->idle(); }
  void pause() override { inner_->pause(); }
  void resume() override { inner_->resume(); }
  void discard() override { inner_->discard(); }
  uint64_t latencyBytes() const override { return inner_->latencyBytes(); }
  uint64_t latencyGrainBytes() const override { return inner_->latencyGrainBytes(); }
  const char* name() const override { return "recording"; }

 private:
  // Notes what the inner sink took of `data`.
  size_t record(const uint8_t* data, size_t played);

  std::unique_ptr<audio::AudioSink> inner_;
  std::shared_ptr<Recording> recording_;
  const base::PlayClock& clock_;
};

// One engine, one headless parent, a main loop and a recording sink. On
// the real clock by default; given a virtual clock, the engine's workers
// and the sound output pace on it and the test moves it with advance*().
class Player {
 public:
  explicit Player(std::shared_ptr<base::VirtualPlayClock> clock = nullptr);
  ~Player();

  // Virtual clock only: the sound output's first hand-over at or after
  // `atUs` comes `span` late, as a busy machine holds its thread up (see
  // audio::PlayClockSink::holdUp). Before play().
  void holdUpSound(int64_t atUs, std::chrono::microseconds span) {
    holdUpAtUs_ = atUs;
    holdUpSpan_ = span;
  }
  // Virtual clock only: the sound output holds `slack` beyond what it
  // plays, as the null output does (audio::PlayClockSink::setSlack).
  void setSoundSlack(std::chrono::microseconds slack) { soundSlack_ = slack; }
  // Virtual clock only: the sound output keeps `lead` of sound ahead of
  // what is heard, as the program's outputs do (audio::PlayClockSink::setLead).
  void setSoundLead(std::chrono::microseconds lead) { soundLead_ = lead; }
  // Probes `path` as a file (or takes it as a stream) and starts playing it.
  void play(const std::string& path, bool stream = false, int startSeconds = 0);
  // Turns the main loop until `done` answers true; false on time-out.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  void pumpFor(std::chrono::milliseconds span);
  // Virtual clock only: moves it on (see testsupport::PlayClockDriver).
  bool advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return driver_->advanceUntil(done, limit);
  }
  bool advanceFor(std::chrono::microseconds span) { return driver_->advanceFor(span); }
  base::VirtualPlayClock& clock() { return *clock_; }
  bool ended() const { return parent_->stopReports() > 0; }
  // The duration the probe of the last play() found, ms.
  int probedDurationMs() const { return probedDurationMs_; }

  AvDecoderLib& lib() { return lib_; }
  HeadlessParent& parent() { return *parent_; }
  // What the probe of the last play() learned, and the request it played.
  const MediaPreview& preview() const { return preview_; }
  PlayRequest& request() { return request_; }
  TAVDecoderShared& shared() { return *lib_.get_shareinfo(); }
  // What the last audio output opened played; null before one opened.
  std::shared_ptr<Recording> sink();

 private:
  const std::shared_ptr<base::VirtualPlayClock> clock_;  // null: real time
  base::RunLoop loop_;
  std::unique_ptr<testsupport::PlayClockDriver> driver_;  // with a virtual clock
  AvDecoderLib lib_;
  MediaPreview preview_;
  PlayRequest request_;
  std::unique_ptr<HeadlessParent> parent_;
  std::shared_ptr<Recording> recording_;
  int probedDurationMs_ = 0;
  int64_t holdUpAtUs_ = 0;
  std::chrono::microseconds holdUpSpan_{0};
  std::chrono::microseconds soundSlack_{0};
  std::chrono::microseconds soundLead_{0};
  std::mutex sinkMutex_;
};

// Generates a media file with the ffmpeg tool into `dir`; fails the test
// when it cannot.
std::string makeMedia(const testsupport::TempDir& dir, const std::string& name, const std::vector<std::string>& args);

}  // namespace playtest
