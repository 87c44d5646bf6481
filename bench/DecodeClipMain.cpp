// petrel_decode_clip CLIP [THREADS] [--libavcodec]: decodes every video
// picture of CLIP through the engine's decoder context (or the plain
// libavcodec loop) and prints how many; for timing whole processes against
// the ffmpeg tool (scripts/bench-vs-peers.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/BenchMedia.h"
#include "bench/ClipDecode.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CLIP [THREADS] [--libavcodec]\n", argv[0]);
    return 2;
  }
  const int threads = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : benchmedia::threads();
  const bool plain = argc > 3 && std::strcmp(argv[3], "--libavcodec") == 0;
  const int pictures = plain ? clipdecode::withLibavcodec(argv[1], threads) : clipdecode::withEngine(argv[1], threads);
  std::printf("%d pictures, %d threads\n", pictures, threads);
  return pictures > 0 ? 0 : 1;
}
