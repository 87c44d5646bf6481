#pragma once

#include <cstdint>

struct TAVDecoderShared;

// The clock pictures are shown by, in media ms at monotonic time `nowMs`:
// the audio clock (`iAudioRefPts`) for a network stream with audio and for
// a file with audio played at a speed other than 1.0; otherwise the anchor
// (`AvSyncPts` at `AvSyncTime`) run on by the wall clock.
int64_t av_clock_ms(TAVDecoderShared* shared, int64_t nowMs);
