/*
 * Allocates and frees DecoderPacket wrappers; when the inner packet cannot be allocated the
 * wrapper is freed, so callers get either null or a complete packet.
 */
#include "engine/DecoderPacket.h"

#include <new>

DecoderPacket* avdecoder_packet_alloc() {
  auto* packet = new (std::nothrow) DecoderPacket;
  if (packet == nullptr) return nullptr;
  packet->pkt.reset(av_packet_alloc());
  if (!packet->pkt) {
    delete packet;
    return nullptr;
  }
  return packet;
}

int avdecoder_packet_dup(DecoderPacket* packet) {
  if (packet == nullptr || !packet->pkt) return AVERROR(EINVAL);
  return av_packet_make_refcounted(packet->pkt.get());
}

void avdecoder_packet_free(DecoderPacket* packet) { delete packet; }
