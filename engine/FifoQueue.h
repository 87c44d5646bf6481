#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

// A new mutex for a queue, or null when it cannot be allocated.
std::unique_ptr<std::mutex> queue_mutex_create();

// What a FifoQueue needs to know of its items: their size in bytes, for
// the queue's running total, and how to free one it still holds.
// Specialised for each kind of item queued.
template <typename Item>
struct FifoQueueItem;

// The engine's first-in-first-out queue of owned items (codec packets read
// ahead of decoding, PCM entries waiting for the output). No operation
// blocks: a reader that finds it empty gets null and polls again later.
// Counts and sizes change only under `mutex`; every operation on a queue
// without a mutex (not initialised, or destroyed) does nothing and answers
// 0, -1 or null.
//
// The mutex, once the queue is initialised, stays until the queue is
// destroyed: between plays and at each start the queue is flushed, never
// re-initialised, because other threads may be inside an operation.
template <typename Item>
struct FifoQueue {
  // One node; the queue owns the item.
  struct Node {
    Item* item = nullptr;
    Node* next = nullptr;
  };

  Node* first = nullptr;
  Node* last = nullptr;
  int32_t count = 0;
  int32_t size = 0;  // sum of the queued items' sizes in bytes
  int32_t abort_request = 0;
  std::unique_ptr<std::mutex> mutex;

  FifoQueue() = default;
  FifoQueue(const FifoQueue&) = delete;
  // For resetting the record that holds the queue: flushes this queue and
  // keeps its mutex; nothing is taken from `other`.
  FifoQueue& operator=(const FifoQueue& other) {
    if (this != &other) flush();
    return *this;
  }
  ~FifoQueue() { destroy(); }

  // Gives the queue a mutex; only for a queue that holds nothing and has
  // no mutex yet (otherwise nothing is done).
  void init() {
    if (mutex || first != nullptr) return;
    first = last = nullptr;
    count = size = abort_request = 0;
    mutex = queue_mutex_create();
  }

  // Frees every queued item; the mutex stays.
  void flush() {
    if (!mutex) return;
    std::lock_guard lock(*mutex);
    while (Item* item = popHeadLocked()) FifoQueueItem<Item>::release(item);
    count = 0;
    size = 0;
  }

  // Flushes, then releases the mutex (the queue is unusable until init).
  void destroy() {
    if (!mutex) return;
    flush();
    // Taking the mutex once more waits out an operation still inside it.
    mutex->lock();
    mutex->unlock();
    mutex.reset();
  }

  // Appends the item and takes it over: 0. On -1 (no mutex, or no memory
  // for a node) the item is neither queued nor freed.
  int put(Item* item) {
    if (!mutex || item == nullptr) return -1;
    auto* node = new (std::nothrow) Node;
    if (node == nullptr) return -1;
    node->item = item;
    std::lock_guard lock(*mutex);
    if (last == nullptr)
      first = node;
    else
      last->next = node;
    last = node;
    count++;
    size += FifoQueueItem<Item>::size(*item);
    return 0;
  }

  // Removes the head item and hands it to the caller, or null when empty.
  Item* get() {
    if (!mutex) return nullptr;
    std::lock_guard lock(*mutex);
    return popHeadLocked();
  }

  // How many items wait.
  int32_t pending() {
    if (!mutex) return 0;
    std::lock_guard lock(*mutex);
    return count;
  }

  // Unlinks the head node and hands over its item, or null when empty; for
  // the special pops, which hold the mutex already.
  Item* popHeadLocked() {
    Node* node = first;
    if (node == nullptr) return nullptr;
    first = node->next;
    if (first == nullptr) last = nullptr;
    Item* item = node->item;
    delete node;
    count--;
    size -= FifoQueueItem<Item>::size(*item);
    return item;
  }
};
