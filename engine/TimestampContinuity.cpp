/*
 * Rescales each packet's decoding time to microseconds and adds the offset in force. It compares
 * that time with where the stream's previous packet ended, and folds any jump beyond the limits
 * into the offset. The offset goes back into dts and pts in the stream's own time base, and reset
 * clears both the offset and the per-stream ends.
 */
#include "engine/TimestampContinuity.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <limits>

namespace {
constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
}  // namespace

void TimestampContinuity::apply(const AVFormatContext* ic, AVPacket* pkt) {
  if (ic == nullptr || ic->iformat == nullptr || (ic->iformat->flags & AVFMT_TS_DISCONT) == 0) return;
  if (pkt->stream_index < 0 || static_cast<unsigned>(pkt->stream_index) >= ic->nb_streams) return;
  if (pkt->dts == AV_NOPTS_VALUE) return;
  const AVRational tb = ic->streams[pkt->stream_index]->time_base;
  if (tb.num <= 0 || tb.den <= 0) return;
  if (lastEndUs_.size() < ic->nb_streams) lastEndUs_.resize(ic->nb_streams, kNone);

  int64_t& lastEnd = lastEndUs_[static_cast<size_t>(pkt->stream_index)];
  const int64_t dtsUs = av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q) + offsetUs_;
  if (lastEnd != kNone) {
    // E.g. a previous end of 5,000,000 us and a new dts of 0 give delta -5,000,000, so the offset
    // grows by 5,000,000 us (450,000 ticks at 1/90000).
    const int64_t delta = dtsUs - lastEnd;
    // The new run starts where the old one ended.
    if (delta < -kBackwardJumpUs || delta > kForwardJumpUs) offsetUs_ -= delta;
  }
  const int64_t shift = av_rescale_q(offsetUs_, AV_TIME_BASE_Q, tb);
  pkt->dts += shift;
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += shift;
  lastEnd = av_rescale_q(pkt->dts + (pkt->duration > 0 ? pkt->duration : 0), tb, AV_TIME_BASE_Q);
}

void TimestampContinuity::reset() {
  offsetUs_ = 0;
  lastEndUs_.clear();
}
