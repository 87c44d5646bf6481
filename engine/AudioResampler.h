#pragma once

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

struct SwrContext;

// Keeps decoded sound in the format the audio output was opened with. A
// stream may change its sample rate or channel count midway (broadcast
// recordings often do); frames in another format than the output's are
// resampled to it, so they play at the right speed and pitch. Frames in
// the output's own rate and channel kind (mono, or two and more) are left
// to the ordinary conversion. Belongs to the audio worker.
class AudioResampler {
 public:
  AudioResampler() = default;
  ~AudioResampler();
  AudioResampler(const AudioResampler&) = delete;
  AudioResampler& operator=(const AudioResampler&) = delete;

  // The output's format: its sample rate and 1 or 2 channels.
  void setOutput(int sampleRate, int channels);
  int outputRate() const { return outRate_; }
  int outputChannels() const { return outChannels_; }

  // True when `frame` cannot go to the output without resampling.
  bool needed(const AVFrame* frame) const;

  // Converts `frame` to interleaved 16-bit samples in the output's format
  // into `out` (grown to fit) and returns the byte count, 0 when nothing
  // came out or the frame cannot be converted.
  int32_t convert(const AVFrame* frame, std::vector<uint8_t>* out);

  // Forgets the samples held back for the filter (a seek, a flush).
  void reset();

 private:
  struct SwrFreer {
    void operator()(SwrContext* ctx) const;
  };
  bool configure(const AVFrame* frame);

  int outRate_ = 0;
  int outChannels_ = 0;
  std::unique_ptr<SwrContext, SwrFreer> swr_;
  // The input format the context is set up for.
  int inRate_ = 0;
  int inFormat_ = -1;
  AVChannelLayout inLayout_{};
};
