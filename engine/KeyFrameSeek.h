#pragma once

#include <cstdint>

struct TAVDecoderShared;

// Seeks the open input for a start at `ms` so that its video begins with
// the last key frame at or before `ms`, and queues the packets read to
// make sure of it (as read_and_route_packet does). Inputs with an index
// land there by themselves; those without one (MPEG-TS and the like) land
// on whatever packet is near, often not a key frame, and the key frame
// before it may be far back: the input is then read forward from ever
// earlier places until the last key frame before `ms` is passed, and read
// again from that key frame's byte position.
// Only while no worker reads; the packet queues must be empty. Returns the
// time (ms) of the key frame the video starts with, or -1 when none was
// found (or there is no video): the input then stands where the plain seek
// left it.
int64_t seek_to_key_frame(TAVDecoderShared* shared, int32_t ms);
