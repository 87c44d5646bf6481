#pragma once

#include <string>

#include "platform/avplayer/VideoFrame.h"

namespace avplayer {

// What a pipeline reports, on whichever thread it happens (a streaming
// thread mostly); keep it short.
class PipelineListener {
 public:
  enum class Event { Prerolled, Ended, Failed };

  virtual ~PipelineListener() = default;
  // `error` is the reason of a Failed one.
  virtual void pipelineEvent(Event event, const std::string& error) = 0;
  // A decoded picture (nullptr when it could not be read); `prerolled` for
  // the one shown while paused.
  virtual void pipelineFrame(VideoFramePtr frame, bool prerolled) = 0;
};

// One item in the system's media framework, made by the playback module
// (see PlaybackModule): it prerolls, paused, as soon as it is made.
class Pipeline {
 public:
  // Stops every streaming thread: the listener hears nothing afterwards.
  virtual ~Pipeline() = default;
  virtual void setPlaying(bool playing) = 0;
  // A flushing seek to the exact picture at `seconds`, playing at `rate`.
  virtual void seek(double rate, double seconds) = 0;
  // Seconds; negative while unknown.
  virtual double position() const = 0;
  // Seconds; 0 while unknown and for live streams.
  virtual double duration() const = 0;
  virtual int videoStreams() const = 0;
  virtual void setVideoEnabled(bool enabled) = 0;
  // A linear amplitude.
  virtual void setVolume(double amplitude) = 0;
  virtual double volume() const = 0;
};

}  // namespace avplayer
