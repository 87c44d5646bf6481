#pragma once

#include <cstdint>
#include <functional>

namespace audio {

// Short feedback sounds by number, as screens ask for them (4095 is the
// "vibrate" signal a wrong passcode gives). A desktop has no vibration
// motor: a window host may install a player that rings the bell or flashes
// the window; without one the request is only counted. Main thread only.
class SystemSound {
 public:
  using SystemSoundID = std::uint32_t;
  static constexpr SystemSoundID kVibrate = 4095;

  SystemSound() = delete;

  static void play(SystemSoundID id);
  // How many times `id` was asked for since the process started (or the
  // last reset), whether or not a player made it heard.
  static int playCount(SystemSoundID id);
  static void resetCounts();
  // An empty function removes the player.
  static void setPlayer(std::function<void(SystemSoundID)> player);
};

}  // namespace audio
