#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "shell/AppDelegate_Phone.h"
#include "app/AppHub.h"
#include "app/DataHelper.h"
#include "media/MediaFactory.h"
#include "library/VideoListViewController_IP.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Device.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

extern char** environ;

namespace {

// A library root with `files` media files and a records file holding one
// record for each of them, in a temporary home removed afterwards.
class LibraryWithRecords {
 public:
  // perFolder 0: every file in the root; else folders of that many files.
  explicit LibraryWithRecords(int files, int perFolder = 0) {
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
      std::string folder = paths.documents;
      if (perFolder > 0) {
        folder += base::stringWithFormat("/folder %04d", i / perFolder);
        if (i % perFolder == 0) std::filesystem::create_directory(folder);
      }
      const std::string path = folder + "/" + name;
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
    records_ = std::move(records);
  }
  const std::vector<std::string>& records() const { return records_; }
  ~LibraryWithRecords() {
    DataHelper::setUserDefaults(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

 private:
  std::string home_;
  std::unique_ptr<base::UserDefaults> defaults_;
  std::vector<std::string> records_;
};

// Seconds of processor time (user and system) of this thread so far.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds `find DIR [-maxdepth 1] -printf '%s %p\n'` takes, output thrown
// away: the floor a listing of the tree can be compared with. cpuSeconds:
// the processor time it used (user and system), which a loaded machine
// changes less than the elapsed time.
double timeFind(const std::string& dir, bool wholeTree, double* cpuSeconds) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<const char*> argv{"find", dir.c_str()};
  if (!wholeTree) argv.insert(argv.end(), {"-maxdepth", "1"});
  argv.insert(argv.end(), {"-printf", "%s %p\n", nullptr});
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = 0;
  rusage usage{};
  const bool ran = posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv.data()), environ) == 0 &&
                   wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto toSeconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  *cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
  posix_spawn_file_actions_destroy(&actions);
  return ran ? seconds : -1;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Resident memory of the process, in KiB.
double residentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Every folder of the library root, the root first.
std::vector<std::string> libraryFolders() {
  const std::string dir = DataHelper::getHomeDirectory();
  std::vector<std::string> folders{dir};
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_directory()) folders.push_back(entry.path().string());
  return folders;
}

// What BM_ScanResidentPerItem measures, run in a process of its own: rows
// sharing a process share its heap (a later row reuses what an earlier one
// freed) and the library's caches kept for the whole run. -1 when the
// process did not answer.
double residentPerItemInOwnProcess(int files, bool nested) {
  char outPattern[] = "/tmp/petrel-bench-rss-XXXXXX";
  const int outFd = ::mkstemp(outPattern);
  if (outFd < 0) return -1;
  ::close(outFd);
  const std::string filter =
      base::stringWithFormat("--benchmark_filter=^BM_ScanResidentPerItem/files:%d/nested:%d/", files, nested ? 1 : 0);
  const std::string outVariable = std::string("PETREL_BENCH_RSS_OUT=") + outPattern;
  std::vector<const char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(outVariable.c_str());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"/proc/self/exe", filter.c_str(), nullptr};
  pid_t pid = 0;
  int status = 0;
  const bool ran = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, const_cast<char**>(argv),
                               const_cast<char**>(env.data())) == 0 &&
                   waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  double perItem = -1;
  if (ran) std::ifstream(outPattern) >> perItem;
  ::unlink(outPattern);
  return perItem;
}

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

// The library scan beside find over the same tree, the two run in turn so
// both see the same machine load; the counters give the medians and their
// ratio. Args: the number of files (each with a record); 0 all in the root
// (one scan) or 1 in folders of 100 (the root and every folder scanned, as
// a person opening each would); 0 rescans by one library, or 1 a new
// library each time reading the records file itself, as at start-up.
// rss_kib_per_item: BM_ScanResidentPerItem's figure for the same tree,
// measured in a process of its own.
static void BM_ScanAgainstFind(benchmark::State& state) {
  base::Logger::setLevel(base::LogLevel::Warn);
  const int files = static_cast<int>(state.range(0));
  const bool nested = state.range(1) == 1;
  const bool fresh = state.range(2) == 1;
  state.counters["rss_kib_per_item"] = residentPerItemInOwnProcess(files, nested);
  LibraryWithRecords library(files, nested ? 100 : 0);
  const std::string dir = DataHelper::getHomeDirectory();
  const std::vector<std::string> folders = libraryFolders();
  auto scanAll = [&](MediaFactory& factory) {
    for (const std::string& folder : folders) {
      factory.initMedias_withDirectory(1, folder);
      benchmark::DoNotOptimize(factory.mediaItems().size());
    }
  };
  auto factory = std::make_unique<MediaFactory>();
  scanAll(*factory);
  factory->initMedias_withDirectory(1, dir);
  std::vector<double> finds, scans, cpuRatios;
  for (auto _ : state) {
    double findCpu = 0;
    const double found = timeFind(dir, nested, &findCpu);
    if (found < 0) {
      state.SkipWithError("find did not run");
      break;
    }
    finds.push_back(found);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    if (fresh) factory = std::make_unique<MediaFactory>();
    scanAll(*factory);
    const double scanCpu = threadCpuSeconds() - cpuStart;
    const double scanned = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    scans.push_back(scanned);
    if (findCpu > 0) cpuRatios.push_back(scanCpu / findCpu);
    state.SetIterationTime(scanned);
  }
  const double findMedian = median(finds), scanMedian = median(scans);
  state.counters["find_ms"] = findMedian * 1e3;
  state.counters["scan_ms"] = scanMedian * 1e3;
  state.counters["scan_per_find"] = findMedian > 0 ? scanMedian / findMedian : 0;
  // The median over the pairs of the processor times' ratio.
  state.counters["cpu_scan_per_find"] = median(cpuRatios);
}
BENCHMARK(BM_ScanAgainstFind)
    ->ArgNames({"files", "nested", "fresh"})
    ->ArgsProduct({{10000, 50000}, {0, 1}, {0, 1}})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Resident memory a library adds per file by its first scan of every
// folder and then the root (the records file read, the items listed):
// measured from after the tree and its records file are made, with the
// heap's free pages handed back first. Clean only as the first row of its
// process, which is how BM_ScanAgainstFind runs it (PETREL_BENCH_RSS_OUT
// names the file the figure is written to).
static void BM_ScanResidentPerItem(benchmark::State& state) {
  base::Logger::setLevel(base::LogLevel::Warn);
  const int files = static_cast<int>(state.range(0));
  const bool nested = state.range(1) == 1;
  LibraryWithRecords library(files, nested ? 100 : 0);
  const std::vector<std::string> folders = libraryFolders();
  double perItem = 0;
  for (auto _ : state) {
    ::malloc_trim(0);
    const double before = residentKiB();
    MediaFactory factory;
    for (const std::string& folder : folders) factory.initMedias_withDirectory(1, folder);
    factory.initMedias_withDirectory(1, folders.front());
    perItem = (residentKiB() - before) / files;
  }
  state.counters["rss_kib_per_item"] = perItem;
  if (const char* out = std::getenv("PETREL_BENCH_RSS_OUT")) std::ofstream(out) << perItem << "\n";
}
BENCHMARK(BM_ScanResidentPerItem)
    ->ArgNames({"files", "nested"})
    ->ArgsProduct({{10000, 50000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// What a person waits for on opening a folder of 10,000 files: the scan,
// the file list's rows, and the first screen drawn; then one scroll step
// redrawn. The cell counters show that only the visible rows are built.
static void BM_ListFirstScreen10kFiles(benchmark::State& state) {
  base::Logger::setLevel(base::LogLevel::Warn);
  LibraryWithRecords library(10000);
  base::Device::current().setKind(base::Device::Kind::Phone);
  auto factory = std::make_shared<MediaFactory>();
  AppDelegate_Phone hub;
  hub.setMediaFactory(factory);
  AppDelegate_Phone::setInstance(&hub);
  LaunchedHub::installHandOuts();
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  auto list = std::make_shared<VideoListViewController_IP>();
  list->adjustFrameSize(320, 436);
  window->addSubview(list->view());
  list->doPosition();
  factory->initMedias_withDirectory(0, std::nullopt);  // records read, as after start-up
  for (auto _ : state) {
    list->reloadMediaDataWithDirectory(std::nullopt);
    window->setNeedsFullRepaint();
    benchmark::DoNotOptimize(window->renderChanges(1));
  }
  state.counters["rows"] = list->tableView()->numberOfRowsInSection(0);
  state.counters["cells_built"] = static_cast<double>(list->tableView()->visibleCells().size());
  const auto scrollStart = std::chrono::steady_clock::now();
  for (int step = 0; step < 50; ++step) {
    list->tableView()->scrollWheel(0, -10);
    window->renderChanges(1);
  }
  state.counters["scroll_step_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - scrollStart).count() / 50;
  state.counters["cells_after_scroll"] = static_cast<double>(list->tableView()->visibleCells().size());
  AppDelegate_Phone::setInstance(nullptr);
}
BENCHMARK(BM_ListFirstScreen10kFiles)->Unit(benchmark::kMillisecond);
