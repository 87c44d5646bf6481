#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

// One chunk of the PCM ring waiting to be played. The entry points into the
// ring; it does not own those bytes.
struct TPcmEntry {
  int64_t pts = 0;   // media time of its first sample, ms
  int32_t used = 0;  // bytes already handed to the output
  int32_t size = 0;  // bytes
  uint8_t* buf = nullptr;
};

// One node of the PCM queue; the queue owns the entry.
struct TPcmEntryList {
  TPcmEntry* pcm = nullptr;
  TPcmEntryList* next = nullptr;
};

// First-in-first-out queue of PCM entries between the audio worker and the
// output callback; never blocks, and keeps its mutex from init to destroy,
// like PacketQueue.
struct TPcmEntryQueue {
  TPcmEntryList* first_pcm = nullptr;
  TPcmEntryList* last_pcm = nullptr;
  int32_t num = 0;
  int32_t size = 0;  // sum of the entries' sizes
  int32_t abort_request = 0;
  std::unique_ptr<std::mutex> mutex;

  TPcmEntryQueue() = default;
  TPcmEntryQueue(const TPcmEntryQueue&) = delete;
  // For resetting the record: flushes this queue and keeps its mutex.
  TPcmEntryQueue& operator=(const TPcmEntryQueue& other);
  ~TPcmEntryQueue();
};

// A new entry (all zero), or null when out of memory; freed with pcm_entry_free.
TPcmEntry* pcm_entry_alloc();
void pcm_entry_free(TPcmEntry* entry);

void pcm_queue_init(TPcmEntryQueue* q);
void pcm_queue_flush(TPcmEntryQueue* q);
void pcm_queue_destroy(TPcmEntryQueue* q);
// Appends and takes over the entry: 0; -1 (entry neither queued nor freed)
// without a mutex or without memory for a node.
int pcm_queue_put(TPcmEntryQueue* q, TPcmEntry* entry);
TPcmEntry* pcm_queue_get(TPcmEntryQueue* q);
int32_t pcm_queue_count(TPcmEntryQueue* q);
