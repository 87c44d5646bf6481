#pragma once

#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVPacket;

// Keeps packet times running on across a timestamp reset in inputs whose
// format allows them (MPEG-TS and the like: two recordings joined, a
// broadcast's clock restarting). A packet whose decoding time jumps back,
// or forward by more than kForwardJumpUs, against the end of the previous
// packet of its stream moves every later packet by the same offset, so
// the clock neither races through nor drops the second part.
// Owned by the input's context; used under the input's read lock.
class TimestampContinuity {
 public:
  static constexpr int64_t kForwardJumpUs = 10'000'000;
  static constexpr int64_t kBackwardJumpUs = 100'000;

  // Shifts `pkt` by the offset in force, first updating the offset when
  // the packet starts a new run of times.
  void apply(const AVFormatContext* ic, AVPacket* pkt);
  // After a seek the input's own times hold again.
  void reset();

  int64_t offsetUs() const { return offsetUs_; }

 private:
  int64_t offsetUs_ = 0;
  // Per stream: where its previous packet ended, shifted (INT64_MIN: none).
  std::vector<int64_t> lastEndUs_;
};
