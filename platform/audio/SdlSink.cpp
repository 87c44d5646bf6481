#include "platform/audio/SdlSink.h"

#include <SDL.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/audio/OutputVolume.h"
#include "platform/base/Logger.h"

namespace audio {
namespace {

const base::Logger log("audio/sdl");

// The longest the queue's thread waits between looks at SDL's queue, so a
// device that stalled and goes on is followed soon.
constexpr int64_t kLongestDrainWaitUs = 50'000;

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

bool SdlSink::soundLikelyAvailable() {
  if (exists("/dev/snd")) return true;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && (exists(std::string(runtime) + "/pulse/native") || exists(std::string(runtime) + "/pipewire-0")))
    return true;
  return getenv("PULSE_SERVER") != nullptr;
}

SdlSink::~SdlSink() {
  if (device_) SDL_CloseAudioDevice(device_);
  if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSink::open(const StreamFormat& format) {
  if (!format.valid() || (drivers_ == Drivers::kDevices && !soundLikelyAvailable())) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log.debug("no SDL audio: %s", SDL_GetError());
    return false;
  }
  subsystemStarted_ = true;
  const char* driver = SDL_GetCurrentAudioDriver();
  // The dummy driver's clock drifts and the disk driver writes files: the
  // null sink does their job better.
  const bool dummy = driver != nullptr && !std::strcmp(driver, "dummy");
  if (!driver || !std::strcmp(driver, "disk") || (dummy && drivers_ == Drivers::kDevices)) return false;
  SDL_AudioSpec want{};
  want.freq = format.sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = uint8_t(format.channels);
  want.samples = 1024;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    log.debug("no SDL audio device: %s", SDL_GetError());
    return false;
  }
  deviceBufferBytes_ = have.size;
  bytesPerSecond_ = uint64_t(format.bytesPerSecond());
  leadBytes_ = uint64_t(format.bytesPerSecond()) * uint64_t(kDeviceLead.count()) / 1'000'000;
  log.info("playing through %s at %d Hz, %d channels", driver, have.freq, int(have.channels));
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

size_t SdlSink::play(const uint8_t* data, size_t size, Interrupter& interrupter) {
  // SDL's own thread feeds the device from what is queued, so the lead
  // plays on while the queue's thread is held up.
  return queue(data, size, interrupter, std::max<uint64_t>(size, leadBytes_));
}

size_t SdlSink::playFiller(const uint8_t* data, size_t size, Interrupter& interrupter) {
  return queue(data, size, interrupter, size);
}

size_t SdlSink::queue(const uint8_t* data, size_t size, Interrupter& interrupter, uint64_t keepBytes) {
  const size_t taken = size;
  const float amplitude = OutputVolume::amplitudeFor(OutputVolume::shared().volume());
  if (amplitude < 1.0f) {
    scaled_.resize(size / sizeof(int16_t));
    std::memcpy(scaled_.data(), data, scaled_.size() * sizeof(int16_t));
    OutputVolume::applyGain(scaled_.data(), scaled_.size(), amplitude);
    data = reinterpret_cast<const uint8_t*>(scaled_.data());
    size = scaled_.size() * sizeof(int16_t);
  }
  if (SDL_QueueAudio(device_, data, uint32_t(size)) != 0) {
    log.warn("queueing audio failed: %s", SDL_GetError());
    return taken;  // dropped, but the queue keeps its pace
  }
  for (uint64_t queued = SDL_GetQueuedAudioSize(device_); queued > keepBytes;
       queued = SDL_GetQueuedAudioSize(device_)) {
    if (!interrupter.waitUntil(std::chrono::steady_clock::now() + drainWait(queued - keepBytes))) break;
  }
  return taken;
}

std::chrono::microseconds SdlSink::drainWait(uint64_t excessBytes) const {
  // SDL takes its queue a device buffer at a time: looking sooner than the
  // excess takes to play, or more often than twice a buffer, only wakes the
  // thread to find the queue as it was. Looking late costs nothing heard:
  // the lead still queued plays on meanwhile.
  const auto us = [this](uint64_t bytes) {
    return int64_t(bytes * 1'000'000 / std::max<uint64_t>(1, bytesPerSecond_));
  };
  return std::chrono::microseconds(std::clamp(us(excessBytes), us(deviceBufferBytes_) / 2, kLongestDrainWaitUs));
}

void SdlSink::pause() { SDL_PauseAudioDevice(device_, 1); }
void SdlSink::resume() { SDL_PauseAudioDevice(device_, 0); }
void SdlSink::discard() { SDL_ClearQueuedAudio(device_); }

uint64_t SdlSink::latencyBytes() const { return uint64_t(SDL_GetQueuedAudioSize(device_)) + deviceBufferBytes_; }

}  // namespace audio
