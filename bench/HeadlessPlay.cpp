#include "bench/HeadlessPlay.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "app/DataHelper.h"
#include "bench/BenchMedia.h"
#include "engine/AvDecoderLib.h"
#include "engine/HeadlessParent.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/NullSink.h"
#include "platform/base/Clock.h"

namespace benchplay {

namespace {

std::string makeHome() {
  char tmpl[] = "/tmp/petrel_bench_XXXXXX";
  return mkdtemp(tmpl) ? tmpl : "/tmp";
}

}  // namespace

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

double processCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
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
