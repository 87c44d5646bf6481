/*
 * Creates queue mutexes with nothrow new, so allocation failure yields null.
 */
#include "engine/FifoQueue.h"

std::unique_ptr<std::mutex> queue_mutex_create() { return std::unique_ptr<std::mutex>(new (std::nothrow) std::mutex); }
