#pragma once

#include <string>

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;

namespace avplayer {

// Starts GStreamer once per process (thread-safe).
void ensureGstreamer();

// An audio sink element fit for this machine: the sound server when one is
// reachable, else a fake sink that still keeps real-time pace.
GstElement* makeAudioSink();

// An appsink that takes RGBA pictures.
GstElement* makeRgbaSink(bool sync);

}  // namespace avplayer
