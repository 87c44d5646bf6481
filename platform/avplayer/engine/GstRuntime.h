#pragma once

#include "platform/avplayer/VideoFrame.h"

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;

namespace avplayer {

// Starts GStreamer once per process (thread-safe).
void ensureGstreamer();

// An audio sink element: the sound server's when one is likely reachable,
// else a fake sink that still keeps real-time pace.
GstElement* makeAudioSink(bool soundAvailable);

// An appsink that takes RGBA pictures.
GstElement* makeRgbaSink(bool sync);

// An RGBA sample copied into a frame with tightly packed rows; nullptr when
// it cannot be read.
VideoFramePtr frameFromSample(GstSample* sample);

}  // namespace avplayer
