#include "platform/audio/SdlSink.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/base/Clock.h"
#include "tests/support/ScopedGlobals.h"

namespace {

constexpr audio::StreamFormat kCdSound{44100, 2, 16};  // 176,400 bytes a second

long sleepsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

}  // namespace

// SDL's dummy driver plays nothing but takes its queue in real time, a
// device buffer at a time, as a device does. The sink keeps its lead queued
// and keeps to real time, while the queue's thread, handing the sound over
// in 10 ms pieces as the audio queue does, sleeps about once a piece (a
// busy machine may add a few) rather than looking at SDL's queue every
// few ms.
TEST(SdlSink, KeepsItsLeadAndSleepsAboutOnceAPiece) {
  testsupport::ScopedEnv driver("SDL_AUDIODRIVER", std::string("dummy"));
  audio::SdlSink sink(audio::SdlSink::Drivers::kDevicesOrDummy);
  ASSERT_TRUE(sink.open(kCdSound));
  audio::Interrupter interrupter;
  const std::vector<uint8_t> piece(1764);  // 10 ms
  const uint64_t leadBytes = 176'400 * audio::AudioSink::kDeviceLead.count() / 1'000'000;
  while (sink.latencyBytes() < leadBytes) ASSERT_EQ(sink.play(piece.data(), piece.size(), interrupter), piece.size());

  constexpr int kPieces = 100;  // 1 s
  const long sleepsBefore = sleepsOfThisThread();
  const int64_t startUs = base::monotonicUs();
  uint64_t leastAhead = UINT64_MAX;
  for (int i = 0; i < kPieces; ++i) {
    ASSERT_EQ(sink.play(piece.data(), piece.size(), interrupter), piece.size());
    leastAhead = std::min(leastAhead, sink.latencyBytes());
  }
  const int64_t elapsedUs = base::monotonicUs() - startUs;
  const long sleeps = sleepsOfThisThread() - sleepsBefore;
  std::printf("%d pieces in %lld ms, %ld sleeps, least ahead %llu bytes\n", kPieces,
              static_cast<long long>(elapsedUs / 1000), sleeps, static_cast<unsigned long long>(leastAhead));
  EXPECT_GE(elapsedUs, 900'000) << "the sink took the sound faster than it plays";
  EXPECT_GE(leastAhead, leadBytes / 2) << "less than half the lead was left ahead";
  EXPECT_LE(sleeps, kPieces * 3 / 2) << "the queue's thread woke far more often than it handed sound over";
}
