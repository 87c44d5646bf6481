/*
 * Starts GStreamer once per process and builds the sink elements the pipelines use.
 */
#include "platform/avplayer/GstRuntime.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <mutex>

#include "platform/audio/SdlSink.h"

namespace avplayer {

void ensureGstreamer() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

GstElement* makeAudioSink() {
  if (audio::SdlSink::soundLikelyAvailable()) {
    if (GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr)) return sink;
  }
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  // With sync set, the fake sink waits for each buffer's timestamp, so playback keeps real-time
  // pace with no sound.
  g_object_set(sink, "sync", TRUE, nullptr);
  return sink;
}

GstElement* makeRgbaSink(bool sync) {
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
  // Two buffers with drop set: older pictures are thrown away rather than stalling the pipeline
  // when the reader falls behind.
  g_object_set(sink, "caps", caps, "sync", sync ? TRUE : FALSE, "max-buffers", 2u, "drop", TRUE, nullptr);
  gst_caps_unref(caps);
  return sink;
}

}  // namespace avplayer
