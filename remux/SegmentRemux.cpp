#include "remux/SegmentRemux.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Logger.h"
#include "remux/InputOpener.h"

namespace {

const base::Logger logger("remux");
constexpr int64_t kSeekMarginUs = 5 * AV_TIME_BASE;
// Far beyond what copying a segment of a local file takes.
constexpr std::chrono::seconds kTimeLimit{60};
std::mutex gRemuxMutex;

struct InputCloser {
  void operator()(AVFormatContext* c) const { InputOpener::close(&c); }
};
struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

Input openInput(const char* path, const InputOpener::Interrupt& interrupt, const std::string& httpHeaders) {
  AVFormatContext* raw = nullptr;
  std::string why;
  if (InputOpener::open(path, interrupt, &raw, &why, httpHeaders) < 0) {
    logger.warn("cannot open %s: %s", InputOpener::loggable(path).c_str(), why.c_str());
    return nullptr;
  }
  Input input(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) return nullptr;
  return input;
}

int findVideoStream(AVFormatContext* input) {
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* st = input->streams[i];
    // Cover art is a picture, not a video stream.
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      return int(i);
  }
  return -1;
}

Output openOutput(const std::string& path, const AVStream* in, AVStream** out) {
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str()) < 0 || !raw) return nullptr;
  Output output(raw);
  AVStream* st = avformat_new_stream(raw, nullptr);
  if (!st || avcodec_parameters_copy(st->codecpar, in->codecpar) < 0) return nullptr;
  st->codecpar->codec_tag = 0;  // let the MP4 muxer pick its own tag
  st->time_base = in->time_base;
  st->avg_frame_rate = in->avg_frame_rate;
  if (avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return nullptr;
  if (avformat_write_header(raw, nullptr) < 0) return nullptr;
  *out = st;
  return output;
}

// The copy itself; answers the first packet's input time in ms, or -1.
int64_t copySegment(AVFormatContext* input, int index, AVFormatContext* output, AVStream* outStream, int64_t startUs,
                    int64_t durationUs) {
  const AVStream* in = input->streams[index];
  const AVRational tb = in->time_base;
  const int64_t fileStart = input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time;
  const int64_t startTs = av_rescale_q(fileStart + startUs, AV_TIME_BASE_Q, tb);
  const int64_t endTs = av_rescale_q(fileStart + startUs + durationUs, AV_TIME_BASE_Q, tb);
  // Demuxers without an index (MPEG-TS) seek by decoding time and can land
  // just past the key frame wanted, whose decoding time comes before its
  // showing time. Landing a little early costs a few packets read and
  // skipped; when even that fails, read from the top.
  if (startUs > 0) {
    const int64_t target = fileStart + std::max<int64_t>(0, startUs - kSeekMarginUs);
    if (avformat_seek_file(input, -1, INT64_MIN, target, target, 0) < 0)
      avformat_seek_file(input, -1, INT64_MIN, fileStart, fileStart, 0);
  }

  Packet packet(av_packet_alloc());
  int64_t firstMs = -1;
  // The output's times count from its first picture, so the segment's
  // start is the picture the sound played beside it has to start with.
  int64_t originTs = startTs;
  while (packet && av_read_frame(input, packet.get()) >= 0) {
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> unref(packet.get(), av_packet_unref);
    if (packet->stream_index != index) continue;
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : pts;
    if (firstMs < 0) {
      // Leading packets: wait for a key frame shown at or after the start.
      if (!(packet->flags & AV_PKT_FLAG_KEY) || pts == AV_NOPTS_VALUE || pts < startTs) continue;
      firstMs = av_rescale(pts, int64_t(tb.num) * 1000, tb.den);
      originTs = pts;
    }
    if (dts != AV_NOPTS_VALUE && dts >= endTs) break;
    packet->stream_index = outStream->index;
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= originTs;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts -= originTs;
    av_packet_rescale_ts(packet.get(), tb, outStream->time_base);
    packet->pos = -1;
    if (av_interleaved_write_frame(output, packet.get()) < 0) return -1;
  }
  return firstMs;
}

}  // namespace

int64_t transcode_to_mp4(const char* inname, const char* outname, int, int, int, int, int start, int duration,
                         const std::string& http_headers) {
  if (!inname || !outname || start < 0 || duration <= 0) return -1;
  std::lock_guard lock(gRemuxMutex);
  // The remux holds up its caller (the main thread) until it is done: a
  // stalled read fails after the read timeout, a slow one at the deadline.
  const InputOpener::Interrupt interrupt{nullptr, std::chrono::steady_clock::now() + kTimeLimit};
  Input input = openInput(inname, interrupt, http_headers);
  if (!input) return -1;
  const int index = findVideoStream(input.get());
  if (index < 0) return -1;

  // Written beside the target and renamed over it, so a reader of the old
  // segment never sees a half-written file.
  const std::string temp = std::string(outname) + ".part";
  AVStream* outStream = nullptr;
  Output output = openOutput(temp, input->streams[index], &outStream);
  if (!output) {
    logger.warn("cannot write %s", temp.c_str());
    unlink(temp.c_str());
    return -1;
  }
  const int64_t first = copySegment(input.get(), index, output.get(), outStream, int64_t(start) * AV_TIME_BASE,
                                    int64_t(duration) * AV_TIME_BASE);
  const bool finished = av_write_trailer(output.get()) >= 0;
  output.reset();
  if (first < 0 || !finished || rename(temp.c_str(), outname) != 0) {
    unlink(temp.c_str());
    return -1;
  }
  return first;
}
