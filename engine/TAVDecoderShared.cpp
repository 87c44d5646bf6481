/*
 * Aligns the PCM ring inside its buffer, and sets up or resets the shared play record with its
 * four queues initialised.
 */
#include "engine/TAVDecoderShared.h"

uint8_t* pcm_ring_base(uint8_t* buffer) {
  const auto address = reinterpret_cast<uintptr_t>(buffer);
  // For example, an address ending in 8 moves 8 bytes, while an already aligned one moves a full
  // 16.
  return buffer + (16 - address % 16);
}

TAVDecoderShared::TAVDecoderShared() {
  packet_queue_init(&iAudioPktQueue);
  packet_queue_init(&iVideoPktQueue);
  packet_queue_init(&iSubTitlePktQueue);
  pcm_queue_init(&iPcmQueue);
}

void TAVDecoderShared::reset() { *this = TAVDecoderShared(); }
