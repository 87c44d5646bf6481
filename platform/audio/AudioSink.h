#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/audio/StreamFormat.h"

namespace audio {

// Lets the queue cut a sink's wait short (pause, stop) from another thread.
class Interrupter {
 public:
  void interrupt();
  void clear();
  bool interrupted() const;
  // Waits until `deadline`; false when interrupted first.
  bool waitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool interrupted_ = false;
};

// Where an audio queue's sound goes. play() is called on the queue's own
// thread with one buffer's bytes and returns once they count as played (or
// early, when interrupted), answering how many bytes it took.
class AudioSink {
 public:
  // How much sound an output keeps in its device ahead of what is heard.
  // The device plays on from it while the queue's thread is off the
  // processor (a busy machine holds it off for a few hundred ms): only a
  // longer hold-up runs it dry.
  static constexpr std::chrono::microseconds kDeviceLead{200'000};

  virtual ~AudioSink() = default;

  virtual bool open(const StreamFormat& format) = 0;
  virtual size_t play(const uint8_t* data, size_t size, Interrupter& interrupter) = 0;
  // Like play(), for a filler (silence while the player waits for its
  // sound): an output that keeps sound ahead in its device plays a filler
  // out before it takes more, so the sound after it is not held back by
  // the filler queued ahead of it.
  virtual size_t playFiller(const uint8_t* data, size_t size, Interrupter& interrupter) {
    return play(data, size, interrupter);
  }
  // The queue has nothing to play (starved or paused).
  virtual void idle() {}
  virtual void pause() {}
  // The queue starts or continues playing.
  virtual void resume() {}
  // Drops whatever was accepted and not yet heard (an immediate stop).
  virtual void discard() {}
  // Bytes accepted by play() and not yet heard.
  virtual uint64_t latencyBytes() const { return 0; }
  // How much latencyBytes() may overstate that: a device that takes its
  // buffer in whole periods counts the period being heard as unheard.
  virtual uint64_t latencyGrainBytes() const { return 0; }
  virtual const char* name() const = 0;
};

}  // namespace audio
