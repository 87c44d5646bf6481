#include "platform/audio/NullSink.h"

#include <algorithm>

namespace audio {

bool NullSink::open(const StreamFormat& format) {
  std::lock_guard lock(mutex_);
  bytesPerSecond_ = uint64_t(format.bytesPerSecond());
  // With a lead what is queued is known exactly: no slack is made up.
  run_.reset(format, leadUs_ > 0 ? 0 : kSlack.count());
  return format.valid();
}

int64_t NullSink::nowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

size_t NullSink::play(const uint8_t*, size_t size, Interrupter& interrupter) { return take(size, interrupter, false); }

size_t NullSink::playFiller(const uint8_t*, size_t size, Interrupter& interrupter) {
  return take(size, interrupter, true);
}

size_t NullSink::take(size_t size, Interrupter& interrupter, bool filler) {
  const int64_t leadUs = filler ? std::min(leadUs_, NullSink::kFillerLead.count()) : leadUs_;
  std::unique_lock lock(mutex_);
  const int64_t now = nowUs();
  lastHeardUs_ = run_.handOver(now, size, filler);
  int64_t dueUs = run_.dueUs(leadUs);
  // Once the lead is full, back when a few pieces have room again rather
  // than one: the queue's thread then wakes once for several hand-overs.
  if (dueUs > now && leadUs >= 2 * kRefill.count()) dueUs = run_.dueUs(leadUs - kRefill.count());
  lock.unlock();
  // Back once no more than the lead is still to be heard.
  const bool done = interrupter.waitUntil(Time(std::chrono::microseconds(dueUs)));
  lock.lock();
  if (!done) return size_t(run_.cutShort(nowUs(), leadUs));
  run_.accept();
  return size;
}

void NullSink::idle() {
  std::lock_guard lock(mutex_);
  run_.idle();
}

void NullSink::pause() {
  std::lock_guard lock(mutex_);
  run_.pause(nowUs());
}

void NullSink::resume() {
  std::lock_guard lock(mutex_);
  run_.resume(nowUs());
}

void NullSink::discard() {
  std::lock_guard lock(mutex_);
  run_.discard(nowUs());
}

uint64_t NullSink::latencyBytes() const {
  std::lock_guard lock(mutex_);
  return run_.unheardBytes(nowUs());
}

uint64_t NullSink::latencyGrainBytes() const {
  if (leadUs_ > 0) return 0;
  return uint64_t(kSlack.count()) * bytesPerSecond_ / 1'000'000;
}

NullSink::Time NullSink::lastHeardAt() const {
  std::lock_guard lock(mutex_);
  return Time(std::chrono::microseconds(lastHeardUs_));
}

int NullSink::underruns() const {
  std::lock_guard lock(mutex_);
  return run_.underruns();
}

}  // namespace audio
