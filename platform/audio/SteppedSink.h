#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/audio/AudioSink.h"
#include "platform/base/RunLoop.h"

namespace audio {

// A sink whose time is the run loop's virtual clock: every `step` of virtual
// time lets exactly that much sound be played, so tests can say "after
// advance(500ms) the queue has played 500 ms" and check the picture clock
// against it. While the queue is starved or paused the time passes in
// silence and is not made up later.
class SteppedSink : public AudioSink {
 public:
  explicit SteppedSink(base::RunLoop& loop, base::RunLoop::Duration step = std::chrono::milliseconds(10));
  ~SteppedSink() override;

  bool open(const StreamFormat& format) override;
  size_t play(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  void idle() override;
  void pause() override;
  void resume() override;
  void discard() override { idle(); }
  const char* name() const override { return "stepped"; }

  // Waits (real time, bounded) until the queue has used the time granted so
  // far, or has nothing to play; false on time-out.
  bool settle(std::chrono::milliseconds limit = std::chrono::seconds(5));
  uint64_t bytesPlayed() const;

 private:
  void tick();

  base::RunLoop& loop_;
  const base::RunLoop::Duration step_;
  std::shared_ptr<base::Timer> timer_;
  StreamFormat format_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t ticks_ = 0;
  uint64_t granted_ = 0;  // bytes granted since open, silence included
  uint64_t credit_ = 0;   // granted and not yet played
  uint64_t played_ = 0;
  bool idle_ = true;
  bool paused_ = false;
};

}  // namespace audio
