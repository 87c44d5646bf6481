#pragma once

#include <cstdint>
#include <string>

namespace upnp {

// One `res` element of a content item: where the media is and what it is.
struct MediaResource {
  std::string uri;
  std::string protocolInfo;
  std::string duration;         // as the server wrote it ("0:01:02.500")
  int64_t bitrate = -1;         // bytes per second; -1 when absent or unreadable
  int64_t size = -1;            // bytes; -1 when absent or unreadable
  int audioChannels = -1;       // -1 when absent or unreadable
  double durationSeconds = -1;  // -1 when absent or unreadable

  // "H+:MM:SS[.F+]" or "H+:MM:SS.F0/F1" in seconds; -1 for anything else.
  static double secondsOf(const std::string& duration);
};

}  // namespace upnp
