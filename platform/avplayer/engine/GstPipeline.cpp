/*
 * Drives a GStreamer playbin for one item and reports back through a PipelineListener. make builds
 * the playbin, and start wires it up. RGBA appsink callbacks pass decoded frames, and a
 * synchronous bus handler turns preroll, end and error messages into listener events; both run on
 * GStreamer's threads. The pipeline is left paused, so the first frame arrives as a preroll before
 * setPlaying is called. The destructor sets the state to NULL before it detaches the bus handler
 * and releases the playbin.
 */
#include "platform/avplayer/engine/GstPipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "platform/avplayer/engine/GstRuntime.h"

namespace avplayer {
namespace {

constexpr guint kPlayFlagVideo = 1u << 0;  // playbin's GstPlayFlags::GST_PLAY_FLAG_VIDEO

// Pulls with the call that matches the callback that fired. Nothing is sent when no sample is
// waiting, but a sample that cannot be read reaches the listener as a null frame.
void deliver(GstAppSink* sink, PipelineListener& listener, bool prerolled) {
  GstSample* sample = prerolled ? gst_app_sink_pull_preroll(sink) : gst_app_sink_pull_sample(sink);
  if (!sample) return;
  VideoFramePtr frame = frameFromSample(sample);
  gst_sample_unref(sample);
  listener.pipelineFrame(std::move(frame), prerolled);
}

}  // namespace

std::unique_ptr<Pipeline> GstPipeline::make(const std::string& uri, bool soundAvailable, PipelineListener& listener,
                                            std::string* error) {
  ensureGstreamer();
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) {
    if (error) *error = "no playbin element";
    return nullptr;
  }
  // The constructor is private, so make is the only way to get a pipeline, and start runs before
  // the pipeline is returned.
  std::unique_ptr<GstPipeline> pipeline(new GstPipeline(playbin, listener));
  pipeline->start(uri, soundAvailable);
  return pipeline;
}

GstPipeline::GstPipeline(GstElement* playbin, PipelineListener& listener) : playbin_(playbin), listener_(listener) {}

GstPipeline::~GstPipeline() {
  // NULL stops every streaming thread: none can be in a callback after.
  gst_element_set_state(playbin_, GST_STATE_NULL);
  if (bus_) {
    gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
    gst_object_unref(bus_);
  }
  gst_object_unref(playbin_);
}

void GstPipeline::start(const std::string& uri, bool soundAvailable) {
  GstElement* videoSink = makeRgbaSink(true);
  GstElement* tempo = gst_element_factory_make("scaletempo", nullptr);  // keeps the pitch at other rates
  g_object_set(playbin_, "uri", uri.c_str(), "video-sink", videoSink, "audio-sink", makeAudioSink(soundAvailable),
               nullptr);
  // When scaletempo cannot be created, the audio filter is simply left unset.
  if (tempo) g_object_set(playbin_, "audio-filter", tempo, nullptr);

  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
    deliver(sink, *static_cast<PipelineListener*>(data), false);
    return GST_FLOW_OK;
  };
  callbacks.new_preroll = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
    deliver(sink, *static_cast<PipelineListener*>(data), true);
    return GST_FLOW_OK;
  };
  // The callback data is the listener, not this object, so the listener must outlive the pipeline.
  gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &callbacks, &listener_, nullptr);

  bus_ = gst_element_get_bus(playbin_);
  // Runs on the posting thread; every message is dropped from the bus, the
  // ones that matter reach the listener.
  gst_bus_set_sync_handler(
      bus_,
      [](GstBus*, GstMessage* message, gpointer data) {
        auto& listener = *static_cast<PipelineListener*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
          case GST_MESSAGE_ASYNC_DONE:
            listener.pipelineEvent(PipelineListener::Event::Prerolled, {});
            break;
          case GST_MESSAGE_EOS:
            listener.pipelineEvent(PipelineListener::Event::Ended, {});
            break;
          case GST_MESSAGE_ERROR: {
            GError* err = nullptr;
            gst_message_parse_error(message, &err, nullptr);
            const std::string why = err && err->message ? err->message : "playback error";
            g_clear_error(&err);
            listener.pipelineEvent(PipelineListener::Event::Failed, why);
            break;
          }
          default:
            break;
        }
        // Every message is dropped, so nothing piles up on the bus, which is never polled.
        return GST_BUS_DROP;
      },
      &listener_, nullptr);
  gst_element_set_state(playbin_, GST_STATE_PAUSED);
}

void GstPipeline::setPlaying(bool playing) {
  gst_element_set_state(playbin_, playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

void GstPipeline::seek(double rate, double seconds) {
  // Flush discards queued data, and accurate lands on the exact time rather than a key frame. The
  // stop is left open. For example, 2.5 seconds becomes 2,500,000,000 nanoseconds.
  gst_element_seek(playbin_, rate, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                   GST_SEEK_TYPE_SET, gint64(seconds * GST_SECOND), GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
}

double GstPipeline::position() const {
  gint64 position = 0;
  // Returns -1 when the query fails or reports a negative time.
  if (!gst_element_query_position(playbin_, GST_FORMAT_TIME, &position) || position < 0) return -1;
  return double(position) / GST_SECOND;
}

double GstPipeline::duration() const {
  gint64 length = 0;
  // An unknown or non-positive length is reported as 0, unlike position, which uses -1.
  if (!gst_element_query_duration(playbin_, GST_FORMAT_TIME, &length) || length <= 0) return 0;
  return double(length) / GST_SECOND;
}

int GstPipeline::videoStreams() const {
  gint videos = 0;
  g_object_get(playbin_, "n-video", &videos, nullptr);
  return videos;
}

void GstPipeline::setVideoEnabled(bool enabled) {
  guint flags = 0;
  g_object_get(playbin_, "flags", &flags, nullptr);
  // Only the video bit changes. For flags 0x17, disabling gives 0x16 and all other bits stay as
  // they were.
  flags = enabled ? (flags | kPlayFlagVideo) : (flags & ~kPlayFlagVideo);
  g_object_set(playbin_, "flags", flags, nullptr);
}

// The amplitude goes straight into playbin's linear volume property.
void GstPipeline::setVolume(double amplitude) { g_object_set(playbin_, "volume", amplitude, nullptr); }

double GstPipeline::volume() const {
  double v = 0;
  g_object_get(playbin_, "volume", &v, nullptr);
  return v;
}

}  // namespace avplayer
