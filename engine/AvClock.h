#pragma once

#include <cstdint>

struct TAVDecoderShared;

// The clock pictures are shown by, in media ms at monotonic time `nowMs`:
// the audio clock (`iAudioRefPts`) for a network stream with audio;
// otherwise the anchor (`AvSyncPts` heard at `AvSyncTime`) run on by the
// wall clock times the playback speed.
int64_t av_clock_ms(TAVDecoderShared* shared, int64_t nowMs);
