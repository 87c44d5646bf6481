#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace audio {

// The program's output volume, 0.0 to 1.0: what the system volume control
// and the music player's volume stand for. Sound played through a sound
// device is scaled by it (SdlSink); the null sink and WAV capture get the
// samples as decoded, so headless it is a value and nothing more.
//
// setVolume() may be called from any thread; each change posts
// kDidChangeNotification (object: the new volume as a float) on the main
// thread and waits for it. volume() is read by the sinks' threads.
class OutputVolume {
 public:
  static constexpr const char* kDidChangeNotification = "OutputVolumeDidChangeNotification";

  static OutputVolume& shared();

  float volume() const { return volume_.load(std::memory_order_relaxed); }
  // Clamped to 0.0 ... 1.0; not a number is ignored. No notification when
  // the value stays the same.
  void setVolume(float volume);

  // The factor sample amplitudes are scaled by at `volume`: the cube, so
  // that equal steps of the control sound like equal steps of loudness.
  static float amplitudeFor(float volume);
  // Scales interleaved 16-bit samples in place; 1.0 leaves them untouched.
  static void applyGain(int16_t* samples, size_t count, float amplitude);

 private:
  OutputVolume() = default;
  std::atomic<float> volume_{1.0f};
};

}  // namespace audio
