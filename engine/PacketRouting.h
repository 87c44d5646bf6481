#pragma once

#include <cstdint>

struct TAVDecoderShared;

// Bounds on what may wait in each packet queue, whoever reads: a reader
// stops once the audio or video queue is this full, and subtitle packets
// beyond the subtitle bound are dropped (nobody may be taking them).
inline constexpr int32_t kMaxQueuedVideoPackets = 600;
inline constexpr int32_t kMaxQueuedVideoBytes = 64 << 20;
inline constexpr int32_t kMaxQueuedAudioPackets = 1200;
inline constexpr int32_t kMaxQueuedAudioBytes = 16 << 20;
inline constexpr int32_t kMaxQueuedSubtitlePackets = 256;

// True when the audio or video queue has reached its bound, so no reader
// may read on.
bool packet_queues_full(TAVDecoderShared* shared);

// Reads one packet from the open input under the read lock and routes it
// to the queue of its kind: packets of the chosen audio (when audio plays)
// and video (when video plays) streams are made to own their data; those of
// the chosen subtitle stream are queued as read; any other is freed, as
// is an audio packet that ends before the start's `iSkipToMs`.
// Returns 0, or the negative read result, after which `iEof` is set.
int read_and_route_packet(TAVDecoderShared* shared);
