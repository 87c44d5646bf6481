#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/audio/AudioSink.h"

namespace audio {

// A real sound device through SDL2's queued audio, scaled by the output
// volume (OutputVolume) as it is queued. open() fails (and the
// queue falls back to the null sink) when there is no sound device or
// server, or when SDL would only offer its dummy or disk drivers (the dummy
// one is taken when asked for).
class SdlSink : public AudioSink {
 public:
  // The SDL drivers open() takes: a device's, or also the dummy driver,
  // which plays nothing but keeps real time (for a machine with no sound,
  // such as a test's).
  enum class Drivers { kDevices, kDevicesOrDummy };

  explicit SdlSink(Drivers drivers = Drivers::kDevices) : drivers_(drivers) {}
  ~SdlSink() override;
  SdlSink(const SdlSink&) = delete;
  SdlSink& operator=(const SdlSink&) = delete;

  bool open(const StreamFormat& format) override;
  size_t play(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  size_t playFiller(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  void pause() override;
  void resume() override;
  void discard() override;
  uint64_t latencyBytes() const override;
  uint64_t latencyGrainBytes() const override { return deviceBufferBytes_; }
  const char* name() const override { return "sdl"; }

  // Whether a sound device or server looks reachable; cheap, and it keeps
  // SDL (and the ALSA library's complaints) out of machines with neither.
  static bool soundLikelyAvailable();

 private:
  // Queues `data` and returns once SDL holds no more than `keepBytes`.
  size_t queue(const uint8_t* data, size_t size, Interrupter& interrupter, uint64_t keepBytes);
  // How long to wait before looking at SDL's queue again, with `excessBytes`
  // more queued than is kept.
  std::chrono::microseconds drainWait(uint64_t excessBytes) const;

  Drivers drivers_;
  uint32_t device_ = 0;
  uint64_t bytesPerSecond_ = 0;
  uint64_t leadBytes_ = 0;
  uint32_t deviceBufferBytes_ = 0;
  bool subsystemStarted_ = false;
  std::vector<int16_t> scaled_;  // the queue's thread only
};

}  // namespace audio
