/*
 * Helpers shared by the playing pipeline and the still-image grabber. They cover one-time
 * GStreamer start-up, the sink elements, and the copy of an RGBA sample into a VideoFrame.
 */
#include "platform/avplayer/engine/GstRuntime.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>
#include <mutex>

namespace avplayer {

void ensureGstreamer() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Falls back to fakesink also when autoaudiosink cannot be created, not only when sound is
// unavailable.
GstElement* makeAudioSink(bool soundAvailable) {
  if (soundAvailable) {
    if (GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr)) return sink;
  }
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  g_object_set(sink, "sync", TRUE, nullptr);
  return sink;
}

GstElement* makeRgbaSink(bool sync) {
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
  // At most two buffers are queued and older ones are dropped. A slow consumer then sees recent
  // pictures instead of stalling the stream.
  g_object_set(sink, "caps", caps, "sync", sync ? TRUE : FALSE, "max-buffers", 2u, "drop", TRUE, nullptr);
  gst_caps_unref(caps);
  return sink;
}

VideoFramePtr frameFromSample(GstSample* sample) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return nullptr;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return nullptr;
  auto frame = std::make_shared<VideoFrame>();
  frame->width = GST_VIDEO_INFO_WIDTH(&info);
  frame->height = GST_VIDEO_INFO_HEIGHT(&info);
  frame->stride = frame->width * 4;
  const size_t srcStride = size_t(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
  if (GST_BUFFER_PTS_IS_VALID(buffer)) frame->time = double(GST_BUFFER_PTS(buffer)) / GST_SECOND;
  frame->rgba.resize(size_t(frame->stride) * size_t(frame->height));
  // Source rows may be padded. With width 10 the frame row is 40 bytes, and a source stride of 48
  // puts row 2 at byte 96. Copying stops at the first row the mapped buffer cannot hold, and later
  // rows stay zeroed.
  for (int y = 0; y < frame->height && size_t(y) * srcStride + size_t(frame->stride) <= map.size; ++y)
    std::memcpy(frame->rgba.data() + size_t(y) * frame->stride, map.data + size_t(y) * srcStride, frame->stride);
  gst_buffer_unmap(buffer, &map);
  return frame;
}

}  // namespace avplayer
