#pragma once

#include <string>

#include "engine/PlayRequest.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"

class AvDecoderLib;

// Plays for the benchmarks: the engine with no window, driven from the main
// run loop as the player screen drives it.
namespace benchplay {

// The request for a bench file: its video, its sound, no subtitles, all
// decoded in software with the bench's thread count.
PlayRequest request(AvDecoderLib& lib, const std::string& media);

// What a play needs around it: the main run loop, settings in a folder of
// their own, and the sound output put back as it was at the end.
struct PlaySetting {
  PlaySetting();
  ~PlaySetting();
  base::RunLoop loop;
  std::string home;
  base::UserDefaults defaults;
};

// Process CPU seconds (user + system) so far.
double processCpuSeconds();
// The calling thread's CPU seconds so far.
double callerThreadCpuSeconds();
// CPU seconds so far of this process's living threads whose names start
// with `prefix`; -1 when they cannot be read.
double threadCpuSeconds(const std::string& prefix);

// Previews `media` as the player does, plays it at 1x with a null sound
// output for `seconds` (less when it ends sooner) and answers the process's
// CPU seconds from the preview until the play is stopped.
double headlessCpuSeconds(const std::string& media, int seconds);

}  // namespace benchplay
