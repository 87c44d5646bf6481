#pragma once

#include <cstdint>
#include <optional>
#include <string>

// An item as the probe (codec_get_preview) sees it: the caller fills it
// from its item, the probe reads the path and the size and writes what it
// learns; a field it learns nothing about keeps the caller's value.
struct MediaPreview {
  std::string mediaPath;
  std::string httpHeaders;  // as PlayRequest's
  int32_t fileSize = 0;     // bytes, for the bit rate when the container gives none
  int32_t width = 0;
  int32_t height = 0;
  int32_t totalTime = 0;  // seconds
  std::optional<std::string> videoInfo;
  std::optional<std::string> audioInfo;
  int32_t videoValid = 0;
  int32_t audioValid = 0;
};
