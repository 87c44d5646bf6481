#include "engine/TPcmEntryQueue.h"

#include <new>

#include "engine/PacketQueue.h"

namespace {

TPcmEntry* pop_head_locked(TPcmEntryQueue* q) {
  TPcmEntryList* node = q->first_pcm;
  if (node == nullptr) return nullptr;
  q->first_pcm = node->next;
  if (q->first_pcm == nullptr) q->last_pcm = nullptr;
  TPcmEntry* entry = node->pcm;
  delete node;
  q->num--;
  q->size -= entry->size;
  return entry;
}

}  // namespace

TPcmEntryQueue& TPcmEntryQueue::operator=(const TPcmEntryQueue& other) {
  if (this != &other) pcm_queue_flush(this);
  return *this;
}

TPcmEntryQueue::~TPcmEntryQueue() { pcm_queue_destroy(this); }

TPcmEntry* pcm_entry_alloc() { return new (std::nothrow) TPcmEntry; }

void pcm_entry_free(TPcmEntry* entry) { delete entry; }

void pcm_queue_init(TPcmEntryQueue* q) {
  if (q->mutex || q->first_pcm != nullptr) return;
  q->first_pcm = q->last_pcm = nullptr;
  q->num = q->size = q->abort_request = 0;
  q->mutex = queue_mutex_create();
}

void pcm_queue_flush(TPcmEntryQueue* q) {
  if (!q->mutex) return;
  std::lock_guard lock(*q->mutex);
  while (TPcmEntry* entry = pop_head_locked(q)) pcm_entry_free(entry);
  q->num = 0;
  q->size = 0;
}

void pcm_queue_destroy(TPcmEntryQueue* q) {
  if (!q->mutex) return;
  pcm_queue_flush(q);
  q->mutex->lock();
  q->mutex->unlock();
  q->mutex.reset();
}

int pcm_queue_put(TPcmEntryQueue* q, TPcmEntry* entry) {
  if (!q->mutex || entry == nullptr) return -1;
  auto* node = new (std::nothrow) TPcmEntryList;
  if (node == nullptr) return -1;
  node->pcm = entry;
  std::lock_guard lock(*q->mutex);
  if (q->last_pcm == nullptr)
    q->first_pcm = node;
  else
    q->last_pcm->next = node;
  q->last_pcm = node;
  q->num++;
  q->size += entry->size;
  return 0;
}

TPcmEntry* pcm_queue_get(TPcmEntryQueue* q) {
  if (!q->mutex) return nullptr;
  std::lock_guard lock(*q->mutex);
  return pop_head_locked(q);
}

int32_t pcm_queue_count(TPcmEntryQueue* q) {
  if (!q->mutex) return 0;
  std::lock_guard lock(*q->mutex);
  return q->num;
}
