#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/DataHelper.h"
#include "library/MediaFactory.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/UserDefaults.h"

namespace {

// A library root with `files` media files and a records file holding one
// record for each of them, in a temporary home removed afterwards.
class LibraryWithRecords {
 public:
  explicit LibraryWithRecords(int files) {
    char pattern[] = "/tmp/petrel-bench-XXXXXX";
    home_ = ::mkdtemp(pattern);
    const base::AppPaths paths = base::AppPaths::underHome(home_);
    paths.createAll();
    base::AppPaths::setCurrent(paths);
    defaults_ = std::make_unique<base::UserDefaults>(paths.defaultsFile());
    DataHelper::setUserDefaults(defaults_.get());
    DataHelper::setUseBackup(true);

    std::vector<std::string> records;
    records.reserve(files);
    for (int i = 0; i < files; ++i) {
      const std::string name = base::stringWithFormat("clip %05d.%s", i, i % 3 ? "mkv" : "mp4");
      const std::string path = paths.documents + "/" + name;
      std::ofstream(path) << "x";
      MediaItem item;
      item.setMediaPath(path);
      item.setTotalTime(600 + i);
      item.setCurrentTime(i % 600);
      item.setAudioInfo(std::string("aac 48000 Hz 2 Ch"));
      item.setVideoInfo(std::string("h264 25 fps 900 Kbps"));
      item.setEncoding(std::string("Auto"));
      records.push_back(item.getInfoString());
    }
    DataHelper::saveMediaInfo(records);
  }
  ~LibraryWithRecords() {
    DataHelper::setUserDefaults(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

 private:
  std::string home_;
  std::unique_ptr<base::UserDefaults> defaults_;
};

}  // namespace

// The first scan of a run: records file read, folder listed, every file
// given its kind, size label and record, sorted by name.
static void BM_FirstScan10kFilesWith10kRecords(benchmark::State& state) {
  base::Logger::setLevel(base::LogLevel::Warn);
  LibraryWithRecords library(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    MediaFactory factory;
    factory.initMedias_withDirectory(0, std::nullopt);
    benchmark::DoNotOptimize(factory.mediaItems().size());
  }
}
BENCHMARK(BM_FirstScan10kFilesWith10kRecords)->Arg(10000)->Unit(benchmark::kMillisecond);

// A rescan with the records already in memory.
static void BM_Rescan10kFiles(benchmark::State& state) {
  base::Logger::setLevel(base::LogLevel::Warn);
  LibraryWithRecords library(static_cast<int>(state.range(0)));
  MediaFactory factory;
  factory.initMedias_withDirectory(0, std::nullopt);
  for (auto _ : state) {
    factory.initMedias_withDirectory(1, std::nullopt);
    benchmark::DoNotOptimize(factory.mediaItems().size());
  }
}
BENCHMARK(BM_Rescan10kFiles)->Arg(10000)->Unit(benchmark::kMillisecond);

// Saving the records of every listed file: each replaces its old record,
// and the records file is written.
static void BM_Save10kRecords(benchmark::State& state) {
  base::Logger::setLevel(base::LogLevel::Warn);
  LibraryWithRecords library(static_cast<int>(state.range(0)));
  MediaFactory factory;
  factory.initMedias_withDirectory(0, std::nullopt);
  factory.setUsedMediaItems(factory.mediaItems());
  for (auto _ : state) {
    if (!factory.saveMediaInfos()) state.SkipWithError("records file not written");
  }
  state.counters["records"] = static_cast<double>(factory.mediaInfos().size());
}
BENCHMARK(BM_Save10kRecords)->Arg(10000)->Unit(benchmark::kMillisecond);
