#pragma once

#include <memory>
#include <string>

#include "platform/avplayer/Pipeline.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;

namespace avplayer {

// A Pipeline over GStreamer's playbin: pictures are decoded to RGBA into an
// appsink; bus messages are taken on the thread that posts them.
class GstPipeline : public Pipeline {
 public:
  static std::unique_ptr<Pipeline> make(const std::string& uri, bool soundAvailable, PipelineListener& listener,
                                        std::string* error);
  ~GstPipeline() override;
  GstPipeline(const GstPipeline&) = delete;
  GstPipeline& operator=(const GstPipeline&) = delete;

  void setPlaying(bool playing) override;
  void seek(double rate, double seconds) override;
  double position() const override;
  double duration() const override;
  int videoStreams() const override;
  void setVideoEnabled(bool enabled) override;
  void setVolume(double amplitude) override;
  double volume() const override;

 private:
  GstPipeline(GstElement* playbin, PipelineListener& listener);
  void start(const std::string& uri, bool soundAvailable);

  GstElement* playbin_;
  GstBus* bus_ = nullptr;
  PipelineListener& listener_;
};

}  // namespace avplayer
