#include "platform/avplayer/ImageGenerator.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/avplayer/GstRuntime.h"
#include "platform/avplayer/UriPolicy.h"

namespace avplayer {
namespace {

constexpr GstClockTime kWait = 10 * GST_SECOND;

struct ElementReleaser {
  void operator()(GstElement* e) const {
    gst_element_set_state(e, GST_STATE_NULL);
    gst_object_unref(e);
  }
};
using ElementPtr = std::unique_ptr<GstElement, ElementReleaser>;

// Waits for the pipeline to finish prerolling; false on error or time-out.
bool waitForPreroll(GstElement* pipeline, std::string* error) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, kWait, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
  gst_object_unref(bus);
  if (!msg) {
    if (error) *error = "timed out";
    return false;
  }
  const bool ok = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ASYNC_DONE;
  if (!ok && error) {
    GError* err = nullptr;
    gst_message_parse_error(msg, &err, nullptr);
    *error = err ? err->message : "error";
    g_clear_error(&err);
  }
  gst_message_unref(msg);
  return ok;
}

VideoFramePtr pullPreroll(GstElement* sink) {
  GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), kWait);
  if (!sample) return nullptr;
  GstVideoInfo info;
  VideoFramePtr result;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer &&
      gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    auto frame = std::make_shared<VideoFrame>();
    frame->width = GST_VIDEO_INFO_WIDTH(&info);
    frame->height = GST_VIDEO_INFO_HEIGHT(&info);
    frame->stride = frame->width * 4;
    frame->time = GST_BUFFER_PTS_IS_VALID(buffer) ? double(GST_BUFFER_PTS(buffer)) / GST_SECOND : 0;
    frame->rgba.resize(size_t(frame->stride) * frame->height);
    const size_t srcStride = size_t(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    for (int y = 0; y < frame->height && y * srcStride + frame->stride <= map.size; ++y)
      std::memcpy(frame->rgba.data() + size_t(y) * frame->stride, map.data + y * srcStride, frame->stride);
    gst_buffer_unmap(buffer, &map);
    result = frame;
  }
  gst_sample_unref(sample);
  return result;
}

}  // namespace

VideoFramePtr ImageGenerator::copyImageAtTime(const std::string& address, double seconds, int maxWidth,
                                              int maxHeight, std::string* error) {
  ensureGstreamer();
  const std::string uri = UriPolicy::shared().check(address, error);
  if (uri.empty()) return nullptr;
  ElementPtr pipeline(gst_element_factory_make("playbin", nullptr));
  if (!pipeline) return nullptr;
  GstElement* sink = makeRgbaSink(false);
  GstElement* silent = gst_element_factory_make("fakesink", nullptr);
  g_object_set(pipeline.get(), "uri", uri.c_str(), "video-sink", sink, "audio-sink", silent, nullptr);
  gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
  if (!waitForPreroll(pipeline.get(), error)) return nullptr;
  if (seconds > 0) {
    gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), gint64(seconds * GST_SECOND));
    if (!waitForPreroll(pipeline.get(), error)) return nullptr;
  }
  VideoFramePtr frame = pullPreroll(sink);
  if (!frame) {
    if (error) *error = "no picture";
    return nullptr;
  }
  return scaledToFit(frame, maxWidth, maxHeight);
}

VideoFramePtr ImageGenerator::scaledToFit(const VideoFramePtr& frame, int maxWidth, int maxHeight) {
  if (!frame || maxWidth <= 0 || maxHeight <= 0 || (frame->width <= maxWidth && frame->height <= maxHeight))
    return frame;
  const double scale = std::min(double(maxWidth) / frame->width, double(maxHeight) / frame->height);
  auto out = std::make_shared<VideoFrame>();
  out->width = std::max(1, int(std::lround(frame->width * scale)));
  out->height = std::max(1, int(std::lround(frame->height * scale)));
  out->stride = out->width * 4;
  out->time = frame->time;
  out->rgba.resize(size_t(out->stride) * out->height);
  for (int y = 0; y < out->height; ++y) {
    const double sy = std::clamp((y + 0.5) / scale - 0.5, 0.0, double(frame->height - 1));
    const int y0 = int(sy), y1 = std::min(y0 + 1, frame->height - 1);
    const double fy = sy - y0;
    for (int x = 0; x < out->width; ++x) {
      const double sx = std::clamp((x + 0.5) / scale - 0.5, 0.0, double(frame->width - 1));
      const int x0 = int(sx), x1 = std::min(x0 + 1, frame->width - 1);
      const double fx = sx - x0;
      for (int c = 0; c < 4; ++c) {
        const double top = frame->pixel(x0, y0)[c] * (1 - fx) + frame->pixel(x1, y0)[c] * fx;
        const double bottom = frame->pixel(x0, y1)[c] * (1 - fx) + frame->pixel(x1, y1)[c] * fx;
        out->rgba[size_t(y) * out->stride + size_t(x) * 4 + c] = uint8_t(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return out;
}

}  // namespace avplayer
