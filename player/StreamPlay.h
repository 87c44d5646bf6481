#pragma once

#include <memory>
#include <string>

#include "media/MediaFactory.h"

class MediaItem;
class ResourceObject;

// What the player screen makes of a stream record, and the favourite it
// saves of a playing stream.
class StreamPlay {
 public:
  // The item a stream is played as: the record's name without any
  // credentials an address in it carries, its address (the system-player
  // marker already taken off), kind stream, sound valid, picture valid for
  // the video kinds only, no subtitle.
  static std::shared_ptr<MediaItem> itemFor(const ResourceObject& record);

  // Whether the engine may open `address` as a stream: a network address
  // its protocol whitelist accepts (never a local file or device).
  static bool engineAccepts(const std::string& address, std::string* why);

  // Stores the item under its name (its address without credentials when
  // it has none, which then becomes its name), the address followed by
  // "#forsys" when the system player plays it, and writes the favourites
  // file. Answers whether the name was stored already (it is replaced).
  static bool saveFavourite(MediaFactory& library, MediaItem& item, bool systemPlayer);
};
