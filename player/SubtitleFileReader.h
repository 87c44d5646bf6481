#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Reads a subtitle file whole, read-only. Only a regular file of 2 bytes up
// to maxSize is read: an empty or one-byte file holds no cue, a larger one
// is not a subtitle file, and a FIFO or device would block or never end.
class SubtitleFileReader {
 public:
  SubtitleFileReader() = delete;

  // 16 MiB: far above any real subtitle file, small enough to decode at once.
  static constexpr size_t maxSize = 16u << 20;

  // The file's bytes, or nullopt with the reason in `reason`.
  static std::optional<std::string> readAll(const std::string& path, std::string* reason);
};
