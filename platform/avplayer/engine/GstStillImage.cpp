/*
 * Grabs one decoded picture from a URI with a private, short-lived playbin. The pipeline is paused
 * and its preroll awaited; it is optionally seeked and awaited again. The prerolled sample is then
 * pulled from an unsynchronised RGBA appsink. Every wait is bounded by kWait, and ElementPtr sets
 * the playbin to NULL and releases it on each return path.
 */
#include "platform/avplayer/engine/GstStillImage.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <memory>

#include "platform/avplayer/engine/GstRuntime.h"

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
  // Blocks for at most ten seconds. A null message means neither completion nor an error came in
  // time.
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
  VideoFramePtr frame = frameFromSample(sample);
  gst_sample_unref(sample);
  return frame;
}

}  // namespace

VideoFramePtr copyStillImage(const std::string& uri, double seconds, std::string* error) {
  ensureGstreamer();
  ElementPtr pipeline(gst_element_factory_make("playbin", nullptr));
  if (!pipeline) {
    if (error) *error = "no playbin element";
    return nullptr;
  }
  // sync is off because taking one picture needs no clock pacing, and the fakesink takes any
  // audio.
  GstElement* sink = makeRgbaSink(false);
  GstElement* silent = gst_element_factory_make("fakesink", nullptr);
  g_object_set(pipeline.get(), "uri", uri.c_str(), "video-sink", sink, "audio-sink", silent, nullptr);
  gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
  if (!waitForPreroll(pipeline.get(), error)) return nullptr;
  // At 0 or below, the first prerolled picture is used without a seek.
  if (seconds > 0) {
    gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            gint64(seconds * GST_SECOND));
    if (!waitForPreroll(pipeline.get(), error)) return nullptr;
  }
  VideoFramePtr frame = pullPreroll(sink);
  if (!frame && error) *error = "no picture";
  return frame;
}

}  // namespace avplayer
