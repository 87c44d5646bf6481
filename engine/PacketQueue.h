#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/DecoderPacket.h"

struct TAVDecoderShared;
struct TAVDecoderContext;

// One node of a packet queue; the queue owns the packet.
struct TPacketEntryList {
  DecoderPacket* pkt = nullptr;
  TPacketEntryList* next = nullptr;
};

// A first-in-first-out queue of packets read ahead of decoding. No operation
// blocks: a reader that finds it empty gets null and polls again later.
// Counts and sizes change only under `mutex`; every operation on a queue
// without a mutex (not initialised, or destroyed) does nothing.
//
// The mutex, once the queue is initialised, stays until the queue is
// destroyed: between plays and at each start the queue is flushed, never
// re-initialised, because other threads may be inside an operation.
struct PacketQueue {
  TPacketEntryList* first_pkt = nullptr;
  TPacketEntryList* last_pkt = nullptr;
  int32_t nb_packets = 0;
  int32_t size = 0;  // sum of the queued packets' data sizes in bytes
  int32_t abort_request = 0;
  std::unique_ptr<std::mutex> mutex;

  PacketQueue() = default;
  PacketQueue(const PacketQueue&) = delete;
  // For resetting the record that holds the queue: flushes this queue and
  // keeps its mutex; nothing is taken from `other`.
  PacketQueue& operator=(const PacketQueue& other);
  ~PacketQueue();
};

// A new mutex for a queue, or null when it cannot be allocated.
std::unique_ptr<std::mutex> queue_mutex_create();

// Zeroes the queue and gives it a mutex; only for a queue that holds
// nothing and has no mutex yet (otherwise nothing is done).
void packet_queue_init(PacketQueue* q);
// Frees every queued packet; the mutex stays.
void packet_queue_flush(PacketQueue* q);
// Flushes, then releases the mutex (the queue is unusable until init).
void packet_queue_destroy(PacketQueue* q);
// Appends the packet and takes it over: 0. On -1 (no mutex, or no memory
// for a node) the packet is neither queued nor freed.
int packet_queue_put(PacketQueue* q, DecoderPacket* pkt);
// Removes the head packet and hands it to the caller, or null when empty.
DecoderPacket* packet_queue_get(PacketQueue* q);
int32_t packet_queue_count(PacketQueue* q);

// Pops the video queue's head like packet_queue_get, then records in
// `nearkeyts` the time (ms) of the first key frame still queued after it;
// `nearkeyts` keeps its value when none is queued.
DecoderPacket* video_queue_get_find_key(TAVDecoderShared* shared);
// Frees the queued video packets whose time is below `nearkeyts`, stopping
// at the first one at or after it (normally the key frame). Returns 0.
int video_queue_drop_before_key(TAVDecoderShared* shared);
// Frees the queued audio packets that end at or before `ms`, from the
// head, stopping at the first one that does not.
void audio_queue_drop_before(TAVDecoderShared* shared, int64_t ms);
// The end (ms) of an audio packet: its time plus its duration.
int64_t audio_packet_end_ms(TAVDecoderContext* ctx, const DecoderPacket* pkt);
// Pops the head subtitle packet when its presentation time is at most
// `ms` + 200; otherwise, or when empty, null and the queue is unchanged.
DecoderPacket* subtitle_queue_get_due(PacketQueue* q, TAVDecoderContext* ctx, int32_t ms);
