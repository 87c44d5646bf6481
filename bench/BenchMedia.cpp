/*
 * Finds benchmark clips, running the maker script into the folder when the file is not readable,
 * and picks the decoding thread count.
 */
#include "bench/BenchMedia.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace benchmedia {

std::string clip(const char* name) {
  const char* dir = std::getenv("PETREL_BENCH_MEDIA_DIR");
  const std::string folder = dir != nullptr && *dir != 0 ? dir : "/tmp/petrel-bench-media";
  const std::string path = folder + "/" + name;
  if (access(path.c_str(), R_OK) == 0) return path;
  const std::string make =
      std::string("'") + PETREL_BENCH_SOURCE_DIR + "/make-bench-media.sh' '" + folder + "' >/dev/null";
  if (std::system(make.c_str()) != 0 || access(path.c_str(), R_OK) != 0) return {};
  return path;
}

int threads() {
  if (const char* n = std::getenv("PETREL_BENCH_THREADS"); n != nullptr && std::atoi(n) > 0) return std::atoi(n);
  // hardware_concurrency may answer 0, so at least one thread is used.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace benchmedia
