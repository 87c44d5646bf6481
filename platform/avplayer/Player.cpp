#include "platform/avplayer/Player.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

#include "platform/avplayer/GstRuntime.h"
#include "platform/audio/OutputVolume.h"
#include "platform/avplayer/UriPolicy.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UrlText.h"

namespace avplayer {
namespace {

const base::Logger log("avplayer");

constexpr guint kPlayFlagVideo = 1u << 0;  // playbin's GstPlayFlags::GST_PLAY_FLAG_VIDEO

// Copies an RGBA sample into a frame with tightly packed rows.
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
  const int srcStride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
  if (GST_BUFFER_PTS_IS_VALID(buffer)) frame->time = double(GST_BUFFER_PTS(buffer)) / GST_SECOND;
  frame->rgba.resize(size_t(frame->stride) * size_t(frame->height));
  for (int y = 0; y < frame->height && size_t(y) * srcStride + frame->stride <= map.size; ++y)
    std::memcpy(frame->rgba.data() + size_t(y) * frame->stride, map.data + size_t(y) * srcStride, frame->stride);
  gst_buffer_unmap(buffer, &map);
  return frame;
}

}  // namespace

std::shared_ptr<Player> Player::create(const std::string& address) {
  ensureGstreamer();
  std::string why;
  std::string uri = UriPolicy::shared().check(address, &why);
  std::shared_ptr<Player> player(new Player(uri));
  player->self_ = player;
  if (uri.empty()) {
    log.warn("refused to open %s: %s", base::url::withoutCredentials(address).c_str(), why.c_str());
    player->error_ = why;
    player->status_ = Status::Failed;
    player->postToMain([weak = player->self_] {
      if (auto p = weak.lock()) {
        std::function<void(Status)> observer;
        {
          std::lock_guard lock(p->mutex_);
          observer = p->statusObserver_;
        }
        if (observer) observer(Status::Failed);
      }
    });
    return player;
  }
  player->start();
  return player;
}

Player::Player(std::string uri) : uri_(std::move(uri)) {}

Player::~Player() {
  if (volumeObserver_) base::NotificationCenter::defaultCenter().removeObserver(volumeObserver_);
  // NULL stops every streaming thread: none can be in the bus handler after.
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  if (bus_) {
    gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
    gst_object_unref(bus_);
  }
  if (pipeline_) gst_object_unref(pipeline_);
  for (GstMessage* message : inbox_) gst_message_unref(message);
}

void Player::applyOutputVolume() {
  // playbin's volume is a linear amplitude, as the sound device's gain is.
  const double amplitude = audio::OutputVolume::amplitudeFor(audio::OutputVolume::shared().volume());
  g_object_set(pipeline_, "volume", amplitude, nullptr);
}

double Player::volume() const {
  if (!pipeline_) return 0;
  double v = 0;
  g_object_get(pipeline_, "volume", &v, nullptr);
  return v;
}

void Player::postToMain(std::function<void()> fn) {
  if (base::RunLoop* loop = base::RunLoop::main()) loop->post(std::move(fn));
}

void Player::start() {
  pipeline_ = gst_element_factory_make("playbin", nullptr);
  if (!pipeline_) {
    error_ = "no playbin element";
    status_ = Status::Failed;
    return;
  }
  videoSink_ = makeRgbaSink(true);
  GstElement* tempo = gst_element_factory_make("scaletempo", nullptr);  // keeps the pitch at other rates
  g_object_set(pipeline_, "uri", uri_.c_str(), "video-sink", videoSink_, "audio-sink", makeAudioSink(), nullptr);
  if (tempo) g_object_set(pipeline_, "audio-filter", tempo, nullptr);
  applyOutputVolume();
  volumeObserver_ = base::NotificationCenter::defaultCenter().addObserver(
      this, audio::OutputVolume::kDidChangeNotification, [this](const base::Notification&) { applyOutputVolume(); });

  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
    auto* self = static_cast<Player*>(data);
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
      VideoFramePtr frame = frameFromSample(sample);
      gst_sample_unref(sample);
      std::function<void()> observer;
      {
        std::lock_guard lock(self->mutex_);
        if (frame) self->latestFrame_ = frame;
        observer = self->frameObserver_;
      }
      if (observer) observer();
    }
    return GST_FLOW_OK;
  };
  callbacks.new_preroll = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
    auto* self = static_cast<Player*>(data);
    if (GstSample* sample = gst_app_sink_pull_preroll(sink)) {
      VideoFramePtr frame = frameFromSample(sample);
      gst_sample_unref(sample);
      std::lock_guard lock(self->mutex_);
      if (frame) self->latestFrame_ = frame;
    }
    return GST_FLOW_OK;
  };
  gst_app_sink_set_callbacks(GST_APP_SINK(videoSink_), &callbacks, this, nullptr);

  bus_ = gst_element_get_bus(pipeline_);
  if (!base::RunLoop::main()) log.error("no main run loop: player events will not be delivered");
  // Runs on the posting thread; every message is dropped from the bus, the
  // ones acted on are kept for the main thread.
  gst_bus_set_sync_handler(
      bus_,
      [](GstBus*, GstMessage* message, gpointer data) {
        static_cast<Player*>(data)->takeBusMessage(message);
        return GST_BUS_DROP;
      },
      this, nullptr);
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void Player::takeBusMessage(GstMessage* message) {
  const GstMessageType type = GST_MESSAGE_TYPE(message);
  if (type != GST_MESSAGE_ASYNC_DONE && type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR) return;
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.push_back(gst_message_ref(message));
  }
  postToMain([weak = self_] {
    if (auto self = weak.lock()) self->handleBusMessages();
  });
}

void Player::handleBusMessages() {
  // Keeps this player alive while observers run: one may drop the last owner.
  std::shared_ptr<Player> keep = self_.lock();
  for (;;) {
    GstMessage* message = nullptr;
    {
      std::lock_guard lock(inboxMutex_);
      if (inbox_.empty()) break;
      message = inbox_.front();
      inbox_.pop_front();
    }
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ASYNC_DONE:
        if (status_ == Status::Unknown) becameReady();
        break;
      case GST_MESSAGE_EOS: {
        if (endReported_) break;
        endReported_ = true;
        std::function<void()> observer;
        {
          std::lock_guard lock(mutex_);
          observer = endObserver_;
        }
        if (observer) observer();
        break;
      }
      case GST_MESSAGE_ERROR: {
        GError* err = nullptr;
        gst_message_parse_error(message, &err, nullptr);
        error_ = err ? err->message : "playback error";
        g_clear_error(&err);
        log.warn("%s: %s", base::url::withoutCredentials(uri_).c_str(), error_.c_str());
        if (status_ != Status::Failed) {
          status_ = Status::Failed;
          std::function<void(Status)> observer;
          {
            std::lock_guard lock(mutex_);
            observer = statusObserver_;
          }
          if (observer) observer(Status::Failed);
        }
        break;
      }
      default:
        break;
    }
    gst_message_unref(message);
  }
}

void Player::becameReady() {
  status_ = Status::ReadyToPlay;
  if (pendingSeek_ || pendingPlay_) {
    const auto position = pendingSeek_;
    pendingSeek_.reset();
    if (pendingPlay_) {
      pendingPlay_ = false;
      applyRate(playRate_, position);
    } else {
      applyRate(0.0f, position);
    }
  }
  std::function<void(Status)> observer;
  {
    std::lock_guard lock(mutex_);
    observer = statusObserver_;
  }
  if (observer) observer(Status::ReadyToPlay);
}

void Player::setStatusObserver(std::function<void(Status)> observer) {
  std::lock_guard lock(mutex_);
  statusObserver_ = std::move(observer);
}

void Player::setEndObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  endObserver_ = std::move(observer);
}

void Player::setFrameObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  frameObserver_ = std::move(observer);
}

void Player::play() { setRate(playRate_); }

void Player::pause() { setRate(0.0f); }

void Player::setRate(float rate) {
  if (rate != 0.0f) playRate_ = rate;
  if (status_ != Status::ReadyToPlay) {
    pendingPlay_ = rate != 0.0f;
    rate_ = rate;
    return;
  }
  applyRate(rate, std::nullopt);
}

// Plays at `rate` (0: paused), from `position` when given. A change of
// speed is a flushing seek from where playback is, at the new rate.
void Player::applyRate(float rate, std::optional<double> position) {
  if (!pipeline_) return;
  const float previous = rate_.exchange(rate);
  const float seekRate = rate != 0.0f ? rate : (previous != 0.0f ? previous : 1.0f);
  const bool speedChanged = rate != 0.0f && previous != 0.0f && rate != previous;
  const bool firstPlayAtOtherSpeed = rate != 0.0f && previous == 0.0f && rate != 1.0f;
  if (position || speedChanged || firstPlayAtOtherSpeed) {
    const gint64 at = position ? gint64(*position * GST_SECOND) : gint64(currentTime() * GST_SECOND);
    gst_element_seek(pipeline_, seekRate, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                     GST_SEEK_TYPE_SET, std::max<gint64>(0, at), GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
  }
  gst_element_set_state(pipeline_, rate != 0.0f ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

void Player::seekTo(double seconds) {
  if (status_ != Status::ReadyToPlay) {
    pendingSeek_ = std::max(0.0, seconds);
    return;
  }
  endReported_ = false;
  applyRate(rate_, std::max(0.0, seconds));
}

double Player::currentTime() const {
  if (pendingSeek_) return *pendingSeek_;
  gint64 position = 0;
  if (!pipeline_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) || position < 0) return 0;
  return double(position) / GST_SECOND;
}

double Player::duration() const {
  gint64 length = 0;
  if (status_ != Status::ReadyToPlay || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length) ||
      length <= 0)
    return 0;
  return double(length) / GST_SECOND;
}

bool Player::hasVideo() const {
  gint videos = 0;
  if (pipeline_) g_object_get(pipeline_, "n-video", &videos, nullptr);
  return videos > 0;
}

void Player::setVideoEnabled(bool enabled) {
  if (!pipeline_) return;
  guint flags = 0;
  g_object_get(pipeline_, "flags", &flags, nullptr);
  flags = enabled ? (flags | kPlayFlagVideo) : (flags & ~kPlayFlagVideo);
  g_object_set(pipeline_, "flags", flags, nullptr);
}

VideoFramePtr Player::latestFrame() const {
  std::lock_guard lock(mutex_);
  return latestFrame_;
}

}  // namespace avplayer
