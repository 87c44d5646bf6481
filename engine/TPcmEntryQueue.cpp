/*
 * Allocates PCM entries, giving null instead of throwing when memory runs out.
 */
#include "engine/TPcmEntryQueue.h"

#include <new>

TPcmEntry* pcm_entry_alloc() { return new (std::nothrow) TPcmEntry; }

void pcm_entry_free(TPcmEntry* entry) { delete entry; }
