#pragma once

struct TAVDecoderShared;

// The frame-slot ring's memory: `yuvnum` slots of a Y plane of
// widthmod8 x heightmod2 bytes and U and V planes of a quarter of that, all
// filled with 128 (mid grey), stored in `sharedyuv`. The video view owns
// them during a play; headless parents use these directly.
void frame_slots_alloc(TAVDecoderShared* shared);
// Frees the slots of frame_slots_alloc and clears `sharedyuv`.
void frame_slots_free(TAVDecoderShared* shared);
