#pragma once

#include <string>

// The long clips the benchmarks share, made by bench/make-bench-media.sh on
// first use into PETREL_BENCH_MEDIA_DIR (default /tmp/petrel-bench-media).
namespace benchmedia {

inline constexpr const char* kH264_1080p = "h264_1080p30_30s.mp4";
inline constexpr const char* kHevc_720p = "hevc_720p30_30s.mp4";
// The 1080p clip, white for two pictures every 1.3 s with a beep as long.
inline constexpr const char* kFlashBeep1080p = "flash_beep_1080p30_30s.mp4";
inline constexpr int kSeconds = 30;

// The clip's path, made first when missing; empty when it cannot be made.
std::string clip(const char* name);

// Decoding threads for both sides of a comparison: PETREL_BENCH_THREADS,
// or every processor as the player uses them.
int threads();

}  // namespace benchmedia
