#pragma once

#include <cstdint>

struct TAVDecoderShared;

// The clock pictures are shown by, in media ms at monotonic time `nowMs`:
// the audio clock (`iAudioRefPts`) for a network stream with audio;
// otherwise the anchor (`AvSyncPts` heard at `AvSyncTime`) run on by the
// wall clock times the playback speed.
int64_t av_clock_ms(TAVDecoderShared* shared, int64_t nowMs);

// How long, in wall-clock microseconds, the clock above takes to run on by
// `mediaMs`: media time runs at the playback speed while sound sets it.
int64_t av_clock_wall_us(const TAVDecoderShared* shared, int64_t mediaMs);
