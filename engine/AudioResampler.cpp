/*
 * Wraps a libswresample context that turns frames into interleaved signed 16-bit output at a
 * chosen rate, mono or stereo. setOutput fixes the target and drops any context; needed tells the
 * caller whether a frame must take this path; convert, through configure, rebuilds the context
 * whenever a frame's rate, sample format or layout differs from the last one, then converts into a
 * buffer the caller owns. The stored input layout is released on reset, on reconfiguring and on
 * destruction.
 */
#include "engine/AudioResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "platform/base/Logger.h"

namespace {

const base::Logger kLog("engine/resample");

// A frame whose layout is not described is taken in the common layout for
// its channel count.
AVChannelLayout layout_of(const AVFrame* frame) {
  AVChannelLayout layout{};
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0)
    av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
  else
    av_channel_layout_copy(&layout, &frame->ch_layout);
  return layout;
}

}  // namespace

AudioResampler::~AudioResampler() { av_channel_layout_uninit(&inLayout_); }

void AudioResampler::SwrFreer::operator()(SwrContext* ctx) const { swr_free(&ctx); }

void AudioResampler::setOutput(int sampleRate, int channels) {
  outRate_ = sampleRate;
  // Any count other than 1, including 0 or more than 2, becomes stereo.
  outChannels_ = channels == 1 ? 1 : 2;
  reset();
}

bool AudioResampler::needed(const AVFrame* frame) const {
  // Without an output rate or a frame rate there is nothing to match, so false.
  if (outRate_ <= 0 || frame->sample_rate <= 0) return false;
  const int channels = frame->ch_layout.nb_channels;
  // More than eight channels have no down-mix of their own either.
  return frame->sample_rate != outRate_ || (channels == 1) != (outChannels_ == 1) || channels > 8;
}

bool AudioResampler::configure(const AVFrame* frame) {
  AVChannelLayout in = layout_of(frame);
  // The freshly built layout equals the stored one here, so it is released and the context reused.
  if (swr_ && frame->sample_rate == inRate_ && frame->format == inFormat_ &&
      av_channel_layout_compare(&in, &inLayout_) == 0) {
    av_channel_layout_uninit(&in);
    return true;
  }
  swr_.reset();
  av_channel_layout_uninit(&inLayout_);
  // Takes over in without another copy; the old layout was released first. After a failure swr_ is
  // null, so the next frame tries, and logs, again.
  inLayout_ = in;
  inRate_ = frame->sample_rate;
  inFormat_ = frame->format;
  AVChannelLayout out{};
  av_channel_layout_default(&out, outChannels_);
  SwrContext* ctx = nullptr;
  int ret = swr_alloc_set_opts2(&ctx, &out, AV_SAMPLE_FMT_S16, outRate_, &inLayout_,
                                static_cast<AVSampleFormat>(inFormat_), inRate_, 0, nullptr);
  av_channel_layout_uninit(&out);
  // swr_ owns ctx before swr_init runs, so a failed init is freed by the reset below.
  swr_.reset(ctx);
  if (ret >= 0) ret = swr_init(ctx);
  if (ret < 0) {
    kLog.warn("cannot resample %d Hz, %d channels to %d Hz, %d channels", inRate_, inLayout_.nb_channels, outRate_,
              outChannels_);
    swr_.reset();
    return false;
  }
  kLog.info("sound changes to %d Hz, %d channels: resampled to %d Hz, %d channels", inRate_, inLayout_.nb_channels,
            outRate_, outChannels_);
  return true;
}

int32_t AudioResampler::convert(const AVFrame* frame, std::vector<uint8_t>* out) {
  if (frame->nb_samples <= 0 || !configure(frame)) return 0;
  // Room for every sample this call can emit: buffered delay plus this frame, rescaled and rounded
  // up; 1024 samples from 44100 to 48000 Hz with no delay gives 1115.
  const int64_t room =
      av_rescale_rnd(swr_get_delay(swr_.get(), inRate_) + frame->nb_samples, outRate_, inRate_, AV_ROUND_UP);
  const size_t bytes = static_cast<size_t>(room) * static_cast<size_t>(outChannels_) * 2;
  // The buffer only grows, never shrinks.
  if (out->size() < bytes) out->resize(bytes);
  uint8_t* dst[1] = {out->data()};
  const int got = swr_convert(swr_.get(), dst, static_cast<int>(room),
                              const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  // Converts output samples to bytes (samples × channels × 2); errors and empty results give 0.
  return got > 0 ? got * outChannels_ * 2 : 0;
}

void AudioResampler::reset() {
  // A null context makes the next configure build a new one for whatever frame comes.
  swr_.reset();
  av_channel_layout_uninit(&inLayout_);
  inRate_ = 0;
  inFormat_ = -1;
}
