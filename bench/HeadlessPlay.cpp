/*
 * Sets up and measures plays with no window. PlaySetting makes its run loop the main one and
 * points DataHelper at a settings file in a fresh temporary home. request() previews the media
 * before building the play request. headlessCpuSeconds plays under both while the loop sleeps
 * until the engine reports. The CPU readers add user and system time: from getrusage for the
 * process or the calling thread, and from /proc/self/task for threads picked by name.
 */
#include "bench/HeadlessPlay.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <filesystem>

#include "app/DataHelper.h"
#include "bench/BenchMedia.h"
#include "engine/AvDecoderLib.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/NullSink.h"
#include "platform/base/Clock.h"
#include "tests/support/engine/HeadlessParent.h"

namespace benchplay {

namespace {

// Falls back to /tmp when mkdtemp fails; the destructor checks for exactly that path so that it
// never removes /tmp.
std::string makeHome() {
  char tmpl[] = "/tmp/petrel_bench_XXXXXX";
  return mkdtemp(tmpl) ? tmpl : "/tmp";
}

}  // namespace

// The preview runs first so that its width, height and video flag can be copied into the request;
// the software-decoding flags go into the library's shared info, not into the request.
PlayRequest request(AvDecoderLib& lib, const std::string& media) {
  MediaPreview item;
  item.mediaPath = media;
  lib.codec_get_preview(item);
  TAVDecoderShared* sh = lib.get_shareinfo();
  sh->need_sw_video = sh->need_sw_audio = sh->need_sw_subtitle = 1;
  PlayRequest request;
  request.mediaPath = media;
  request.numberOfCores = benchmedia::threads();
  request.width = item.width;
  request.height = item.height;
  request.videoValid = item.videoValid;
  request.videoIndex = 0;
  request.audioIndex = 1;
  request.subtitleIndex = -1;
  return request;
}

// home is declared before defaults, so it is built first and the defaults file lies inside it.
PlaySetting::PlaySetting() : home(makeHome()), defaults(home + "/defaults.plist") {
  loop.makeMain();
  DataHelper::setUserDefaults(&defaults);
}

PlaySetting::~PlaySetting() {
  audio::AudioQueue::setDefaultSinkFactory(nullptr);
  DataHelper::setUserDefaults(nullptr);
  std::error_code ignored;
  if (home != "/tmp") std::filesystem::remove_all(home, ignored);
}

namespace {

// Seconds and microseconds are added separately: 1 s 400000 µs of user time and 0 s 700000 µs of
// system time give 1 + 1.1 = 2.1 s.
double rusageSeconds(int who) {
  rusage r{};
  getrusage(who, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

}  // namespace

double processCpuSeconds() { return rusageSeconds(RUSAGE_SELF); }

double callerThreadCpuSeconds() { return rusageSeconds(RUSAGE_THREAD); }

// Each entry of /proc/self/task is one thread, and its comm file holds the thread's name, matched
// here by prefix. The stat times are in clock ticks, divided by _SC_CLK_TCK. A thread whose stat
// file cannot be read adds nothing.
double threadCpuSeconds(const std::string& prefix) {
  double total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  const double tick = double(sysconf(_SC_CLK_TCK));
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    char comm[64] = {};
    if (FILE* f = fopen((base + "/comm").c_str(), "r")) {
      if (fgets(comm, sizeof comm, f) == nullptr) comm[0] = 0;
      fclose(f);
    }
    if (std::string(comm).rfind(prefix, 0) != 0) continue;
    if (FILE* f = fopen((base + "/stat").c_str(), "r")) {
      char buf[1024] = {};
      const size_t n = fread(buf, 1, sizeof buf - 1, f);
      fclose(f);
      buf[n] = 0;
      // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
      const char* p = strrchr(buf, ')');
      unsigned long utime = 0, stime = 0;
      if (p != nullptr && sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2)
        total += double(utime + stime) / tick;
    }
  }
  closedir(dir);
  return total;
}

double headlessCpuSeconds(const std::string& media, int seconds) {
  PlaySetting setting;
  audio::AudioQueue::setDefaultSinkFactory([] { return std::make_unique<audio::NullSink>(); });
  AvDecoderLib lib;
  HeadlessParent parent(&lib);
  lib.setVideoParent(&parent);
  // The preview's probe counts, as the player screen's does: every play
  // starts with one.
  const double before = processCpuSeconds();
  const PlayRequest playRequest = request(lib, media);
  // left is recomputed from start on each round, so runOnce waits at most until the play's time is
  // up; the loop also ends once stopReports is nonzero.
  const int64_t start = base::monotonicMs();
  lib.codec_init(&parent, playRequest);
  // Woken by the engine's reports, not by polling, as the window's loop is.
  for (int64_t left = int64_t(seconds) * 1000; parent.stopReports() == 0 && left > 0;
       left = int64_t(seconds) * 1000 - (base::monotonicMs() - start))
    setting.loop.runOnce(std::chrono::milliseconds(left));
  // Read before the stop, as the window's play is read while it runs.
  const double cpu = processCpuSeconds() - before;
  lib.codec_stop();
  return cpu;
}

}  // namespace benchplay
