#pragma once

#include <cstdint>

#include "engine/AVPointers.h"

// One packet read from the open input, with the two per-packet decoding
// switches the video worker sets before decoding it. The codec library's
// packet is owned through `pkt`; the switches live here because the size of
// the library's packet record is not part of its stable interface.
struct DecoderPacket {
  engine::PacketPtr pkt;
  // 1: decode the B pictures of this packet; 0: the decoder may skip them.
  int32_t decodebframe = 0;
  // 1: run the in-loop deblocking filter on this packet's pictures; 0: skip it.
  int32_t deblockenabled = 0;

  AVPacket* operator->() const { return pkt.get(); }
};

// A new empty packet with both switches 0, or null when out of memory.
DecoderPacket* avdecoder_packet_alloc();
// Makes the packet own its data (the read may hand out a buffer that the
// demuxer reuses). Returns 0 or a negative error code.
int avdecoder_packet_dup(DecoderPacket* packet);
// Frees the packet and its data; null is ignored.
void avdecoder_packet_free(DecoderPacket* packet);
