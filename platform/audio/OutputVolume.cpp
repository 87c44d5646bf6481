/*
 * Holds the shared volume as an atomic float and turns it into a sample gain.
 */
#include "platform/audio/OutputVolume.h"

#include <algorithm>
#include <cmath>

#include "platform/base/NotificationCenter.h"

namespace audio {

OutputVolume& OutputVolume::shared() {
  static OutputVolume volume;
  return volume;
}

void OutputVolume::setVolume(float volume) {
  if (std::isnan(volume)) return;
  volume = std::clamp(volume, 0.0f, 1.0f);
  // exchange answers the old value: a setVolume(1.5) at the default clamps to 1.0 and posts
  // nothing.
  if (volume_.exchange(volume, std::memory_order_relaxed) == volume) return;
  base::NotificationCenter::defaultCenter().post(kDidChangeNotification, volume);
}

float OutputVolume::amplitudeFor(float volume) {
  const float v = std::clamp(volume, 0.0f, 1.0f);
  return v * v * v;
}

void OutputVolume::applyGain(int16_t* samples, size_t count, float amplitude) {
  if (amplitude >= 1.0f) return;
  // Below 1 the product always fits in 16 bits; round to nearest.
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(std::lrint(samples[i] * amplitude));
}

}  // namespace audio
