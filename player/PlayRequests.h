#pragma once

#include "engine/PlayRequest.h"

class AvDecoderLib;
class MediaItem;

// What the player core is handed for a library item, and what its probe
// gives back to the item.
class PlayRequests {
 public:
  PlayRequests() = delete;

  // What the engine is handed to play `item` (codec_init): the item's path,
  // kind, size, position and tracks, with the device facts and settings
  // the engine follows.
  static PlayRequest playRequestFor(const MediaItem& item);
  // Probes `item` with the player core (codec_get_preview) and takes what
  // the probe learned into it. Only while no play runs.
  static void previewItem(AvDecoderLib& decoder, MediaItem& item);
};
