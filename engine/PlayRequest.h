#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace base {
class PlayClock;
}

// Kinds of a library item (its spItem). The media library makes items of
// these kinds and the engine plays them; both name them from here.
enum ItemKind : int32_t { kItemFile = 0, kItemFolder = 2, kItemStream = 3 };

// Everything the engine reads of the item it plays and of the settings,
// handed to codec_init by the player screen on the main thread. The play
// keeps its own copy, so the engine never reaches into the application.
struct PlayRequest {
  // Of the item.
  std::string mediaPath;    // file path or network address
  std::string httpHeaders;  // "Name: value\r\n" lines for its requests (a credential); never logged
  int32_t spItem = kItemFile;
  int32_t width = 0;  // picture size the probe found (0: unknown)
  int32_t height = 0;
  int32_t currentTime = 0;  // seconds; where the play starts
  int32_t startMs = -1;     // where it starts to the millisecond, when 0 or more
  int32_t videoIndex = -1;  // chosen stream per kind, -1 none
  int32_t audioIndex = -1;
  int32_t subtitleIndex = -1;
  int32_t videoValid = 0;  // the screen stays lit while a valid video plays
  int32_t ishw = 0;        // the remux is in charge: the player screen is not left at the end
  // Of the device and the settings.
  int32_t numberOfCores = 1;  // decoding threads
  float iosVersion = 0;       // the system version, kept in the record
  bool isChinese = false;     // AC-3 and E-AC-3 sound is played
  bool useDeblock = false;    // setting "db": deblocking is never switched off
  // Of the run.
  std::shared_ptr<base::PlayClock> playClock;  // what the workers pace on; null: the real clock
  // How long decoding the n-th picture (from 0, counted over the play) takes
  // on playClock, on top of the real decode; null: nothing more. A decode
  // is instant on a virtual clock; this lets tests make it slow.
  std::function<std::chrono::microseconds(int64_t picture)> decodeCost;
  // The same for the sound: how long the n-th round of sound decoding
  // (from 0, counted over the play) takes before its PCM is ready.
  std::function<std::chrono::microseconds(int64_t round)> soundDecodeCost;
};
