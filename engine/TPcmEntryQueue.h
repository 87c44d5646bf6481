#pragma once

#include <cstdint>

#include "engine/FifoQueue.h"

// One chunk of the PCM ring waiting to be played. The entry points into the
// ring; it does not own those bytes.
struct TPcmEntry {
  int64_t pts = 0;   // media time of its first sample, ms
  int32_t used = 0;  // bytes already handed to the output
  int32_t size = 0;  // bytes
  uint8_t* buf = nullptr;
};

// A new entry (all zero), or null when out of memory; freed with pcm_entry_free.
TPcmEntry* pcm_entry_alloc();
void pcm_entry_free(TPcmEntry* entry);

// The queue of PCM entries between the audio worker and the output
// callback; it owns the entries, not the ring bytes they point at.
template <>
struct FifoQueueItem<TPcmEntry> {
  static int32_t size(const TPcmEntry& entry) { return entry.size; }
  static void release(TPcmEntry* entry) { pcm_entry_free(entry); }
};
using TPcmEntryQueue = FifoQueue<TPcmEntry>;

// The queue's operations as the workers call them (see FifoQueue).
inline void pcm_queue_init(TPcmEntryQueue* q) { q->init(); }
inline void pcm_queue_flush(TPcmEntryQueue* q) { q->flush(); }
inline void pcm_queue_destroy(TPcmEntryQueue* q) { q->destroy(); }
inline int pcm_queue_put(TPcmEntryQueue* q, TPcmEntry* entry) { return q->put(entry); }
inline TPcmEntry* pcm_queue_get(TPcmEntryQueue* q) { return q->get(); }
inline int32_t pcm_queue_count(TPcmEntryQueue* q) { return q->pending(); }
