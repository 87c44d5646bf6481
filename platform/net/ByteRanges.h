#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace net {

// The Range header of a request for a file of a known size.
struct ByteRanges {
  struct Range {
    uint64_t first = 0;  // first byte
    uint64_t last = 0;   // last byte, inclusive
    uint64_t length() const { return last - first + 1; }
  };
  // More ranges than this in one request are answered with the whole file:
  // a client that wants a file in hundreds of pieces may as well have all.
  static constexpr size_t kMaxRanges = 100;

  enum class Outcome {
    Whole,          // no header, one that does not parse, overlapping or too many ranges: send the file
    Ranges,         // send the ranges
    Unsatisfiable,  // no range touches the file: 416
  };

  Outcome outcome = Outcome::Whole;
  std::vector<Range> ranges;  // for Ranges: in the order asked, clipped to the file

  // "bytes=0-99", "bytes=500-", "bytes=-500", comma-separated items. Items
  // that start past the end are dropped; when none is left the header is
  // unsatisfiable.
  static ByteRanges parse(std::string_view header, uint64_t fileSize);
};

}  // namespace net
