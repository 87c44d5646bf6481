#pragma once

#include <cstdint>

struct TAVDecoderShared;

// The clock pictures are shown by, in media ms at monotonic time `nowMs`:
// the audio clock (`iAudioRefPts`) for a network stream with audio;
// otherwise the anchor (`AvSyncPts` heard at `AvSyncTime`) run on by the
// wall clock times the playback speed.
int64_t av_clock_ms(TAVDecoderShared* shared, int64_t nowMs);

// How many media ms that clock runs on per ms of the monotonic clock: the
// playback speed when the sound leads, else 1.
double av_clock_rate(const TAVDecoderShared* shared);
