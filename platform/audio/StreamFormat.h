#pragma once

#include <cstdint>

namespace audio {

// Interleaved signed 16-bit linear PCM, the one format the queue plays.
struct StreamFormat {
  int sampleRate = 44100;
  int channels = 2;
  int bitsPerChannel = 16;

  int bytesPerFrame() const { return channels * bitsPerChannel / 8; }
  int64_t bytesPerSecond() const { return int64_t(sampleRate) * bytesPerFrame(); }
  bool valid() const { return sampleRate > 0 && channels > 0 && bitsPerChannel == 16; }
};

}  // namespace audio
