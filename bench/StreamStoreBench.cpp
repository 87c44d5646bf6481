#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/DataHelper.h"
#include "media/CoreDataFactory.h"
#include "network/JsonToCRCManager.h"
#include "media/ResourceObject.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Logger.h"
#include "platform/base/UserDefaults.h"

namespace {

// A home of its own (store in its caches, settings in its defaults),
// removed afterwards.
class StoreHome {
 public:
  StoreHome() {
    char pattern[] = "/tmp/petrel-bench-XXXXXX";
    home_ = ::mkdtemp(pattern);
    const base::AppPaths paths = base::AppPaths::underHome(home_);
    paths.createAll();
    base::AppPaths::setCurrent(paths);
    defaults_ = std::make_unique<base::UserDefaults>(paths.defaultsFile());
    DataHelper::setUserDefaults(defaults_.get());
  }
  ~StoreHome() {
    CoreDataFactory::closeStore();
    DataHelper::setUserDefaults(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

 private:
  std::string home_;
  std::unique_ptr<base::UserDefaults> defaults_;
};

// A TV list as the service sends it: `count` valid entries with their own
// names and addresses, in `countries` countries of 5 groups each.
nlohmann::json tvList(int count, int countries) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    list.push_back({{"Valid", true},
                    {"TVName", "Channel " + std::to_string(i)},
                    {"TVAddress", "http://streams.example/live/" + std::to_string(i) + "/index.m3u8"},
                    {"TVCountry", "Country " + std::to_string(i % countries)},
                    {"GroupDesc", "Group " + std::to_string(i % 5)}});
  }
  return list;
}

}  // namespace

// One refresh of a TV list of N entries: the list's old rows cleared, every
// entry looked up among the favourites and stored, the countries saved.
// Every tenth entry of the list was made a favourite by an earlier refresh,
// so the look-ups find rows too. Time per refresh, and per entry. The second
// argument is the number of countries (0: each entry its own).
static void BM_SaveStreamList(benchmark::State& state) {
  base::Logger::setLevel(base::LogLevel::Warn);
  StoreHome home;
  const int count = static_cast<int>(state.range(0));
  const nlohmann::json list = tvList(count, state.range(1) > 0 ? static_cast<int>(state.range(1)) : count);
  for (const auto& record : JsonToCRCManager::getTVDataFromDictionary(list)) {
    if (record->index() % 10 != 0) continue;
    record->setFaved(true);
    CoreDataFactory::saveResourceItem_withManagedContext_clearFav(*record, CoreDataFactory::managedObjectContext(),
                                                                  true);
  }
  for (auto _ : state) benchmark::DoNotOptimize(JsonToCRCManager::getTVDataFromDictionary(list).size());
  // Seconds per entry (printed with an SI prefix: "u" is microseconds).
  state.counters["per_entry"] = benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaveStreamList)
    ->Args({5000, 40})
    ->Args({10000, 40})
    ->Args({20000, 40})
    ->Args({200000, 40})
    ->Args({20000, 0})
    ->Args({200000, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
