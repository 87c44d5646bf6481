/*
 * Plays audio by handing filled buffers to a worker thread that writes them to a sink and gives
 * each one back to the callback for refilling once it has played. All state is guarded by mutex_;
 * busy_, the interrupter and changed_ let pause and stop wait until the thread is out of the sink
 * or the callback. Buffers that finish playing while a pause is under way go onto owed_ and are
 * handed back once the queue runs again. The sink is the caller's, a factory's, or one chosen from
 * the environment.
 */
#include "platform/audio/AudioQueue.h"

#include <stdlib.h>

#include <algorithm>
#include <string>

#include "platform/audio/NullSink.h"
#include "platform/audio/SdlSink.h"
#include "platform/audio/WavCaptureSink.h"
#include "platform/base/Logger.h"

namespace audio {
namespace {

const base::Logger log("audio/queue");

// The factory can be set from any thread, so it is read and written under this mutex.
std::mutex gFactoryMutex;
AudioQueue::SinkFactory gFactory;

// The sink chosen by PETREL_AUDIO, else a device if one opens, else null.
std::unique_ptr<AudioSink> openDefaultSink(const StreamFormat& format) {
  {
    std::lock_guard lock(gFactoryMutex);
    // A factory sink that is null or fails to open is dropped, and the environment's choice is
    // tried next.
    if (gFactory) {
      auto sink = gFactory();
      if (sink && sink->open(format)) return sink;
      log.warn("the configured audio sink did not open; using the null sink");
    }
  }
  const std::string choice = getenv("PETREL_AUDIO") ? getenv("PETREL_AUDIO") : "";
  // A value of "wav:" plus a path captures to that file over a null sink, "null" forces the null
  // sink, and anything else tries a sound device first.
  if (choice.rfind("wav:", 0) == 0) {
    auto sink = std::make_unique<WavCaptureSink>(std::make_unique<NullSink>(AudioSink::kDeviceLead), choice.substr(4));
    if (sink->open(format)) return sink;
  } else if (choice != "null") {
    auto sink = std::make_unique<SdlSink>();
    if (sink->open(format)) return sink;
    log.debug("no sound device; playing to the null sink");
  }
  // This is the last resort, and its open result is not checked.
  auto sink = std::make_unique<NullSink>(AudioSink::kDeviceLead);
  sink->open(format);
  return sink;
}

}  // namespace

void AudioQueue::setDefaultSinkFactory(SinkFactory factory) {
  std::lock_guard lock(gFactoryMutex);
  gFactory = std::move(factory);
}

std::unique_ptr<AudioQueue> AudioQueue::newOutput(const StreamFormat& format, OutputCallback callback,
                                                  std::unique_ptr<AudioSink> sink) {
  // A bad format or an empty callback gives no queue, and a sink the caller supplies must open,
  // with no fallback.
  if (!format.valid() || !callback) return nullptr;
  if (sink) {
    if (!sink->open(format)) return nullptr;
  } else {
    sink = openDefaultSink(format);
  }
  return std::unique_ptr<AudioQueue>(new AudioQueue(format, std::move(callback), std::move(sink)));
}

AudioQueue::AudioQueue(const StreamFormat& format, OutputCallback callback, std::unique_ptr<AudioSink> sink)
    : format_(format), callback_(std::move(callback)), sink_(std::move(sink)) {
  // The thread starts at once but only plays after start().
  thread_ = std::thread([this] { threadMain(); });
}

AudioQueue::~AudioQueue() { dispose(); }

AudioQueueBuffer* AudioQueue::allocateBuffer(uint32_t capacity) {
  std::lock_guard lock(mutex_);
  // The queue owns every buffer it allocates, so the returned pointers stay valid until it is
  // destroyed.
  buffers_.push_back(std::make_unique<AudioQueueBuffer>(capacity));
  return buffers_.back().get();
}

bool AudioQueue::enqueueBuffer(AudioQueueBuffer* buffer) {
  std::lock_guard lock(mutex_);
  const bool ours = std::any_of(buffers_.begin(), buffers_.end(), [&](const auto& b) { return b.get() == buffer; });
  // Buffers from elsewhere, empty ones and ones that claim more bytes than they hold are refused.
  if (!ours || buffer->audioDataByteSize == 0 || buffer->audioDataByteSize > buffer->audioDataBytesCapacity())
    return false;
  // Resetting the offset makes a re-enqueued buffer play from its start.
  buffer->playedOffset_ = 0;
  pending_.push_back(buffer);
  if (state_ == State::Running && idleReported_) {
    idleReported_ = false;
    sink_->resume();  // sound again after silence
  }
  changed_.notify_all();
  return true;
}

bool AudioQueue::start() {
  std::lock_guard lock(mutex_);
  // Once dispose has begun, the queue cannot be started again.
  if (quit_) return false;
  if (state_ == State::Running) return true;
  sink_->resume();
  state_ = State::Running;
  idleReported_ = false;
  changed_.notify_all();
  return true;
}

void AudioQueue::waitUntilQuiet(std::unique_lock<std::mutex>& lock) {
  // From inside the callback the caller is the queue's thread: nothing to wait for.
  if (std::this_thread::get_id() == thread_.get_id()) return;
  // This breaks a blocking sink write so the thread comes back promptly; the interrupter is
  // cleared again only after busy_ falls.
  interrupter_.interrupt();
  changed_.wait(lock, [&] { return !busy_; });
  interrupter_.clear();
}

bool AudioQueue::pause() {
  std::unique_lock lock(mutex_);
  // When the queue is not running, the result is whether it was already paused, so a stopped queue
  // answers false.
  if (state_ != State::Running) return state_ == State::Paused;
  state_ = State::Paused;
  waitUntilQuiet(lock);
  sink_->pause();
  return true;
}

bool AudioQueue::flush() { return true; }

bool AudioQueue::stop() {
  std::unique_lock lock(mutex_);
  state_ = State::Stopped;
  // Dropped buffers never reach the callback.
  pending_.clear();
  owed_.clear();
  waitUntilQuiet(lock);
  sink_->discard();
  return true;
}

void AudioQueue::dispose() {
  // After a join or a detach the thread is no longer joinable, so a second call does nothing.
  if (!thread_.joinable()) return;
  stop();
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    changed_.notify_all();
  }
  if (std::this_thread::get_id() == thread_.get_id()) {
    thread_.detach();  // disposed from its own callback: the thread ends after it returns
    return;
  }
  thread_.join();
}

bool AudioQueue::isRunning() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Running;
}

uint64_t AudioQueue::queuedBytes() const {
  // The sink's latency is read outside the lock, and the unplayed remainder of each pending buffer
  // is added to it.
  uint64_t bytes = sink_->latencyBytes();
  std::lock_guard lock(mutex_);
  for (const auto* b : pending_) bytes += b->audioDataByteSize - b->playedOffset_;
  return bytes;
}

void AudioQueue::threadMain() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    // Owed buffers are returned before anything more is played.
    if (state_ == State::Running && !owed_.empty()) {
      AudioQueueBuffer* buffer = owed_.front();
      owed_.pop_front();
      busy_ = true;
      lock.unlock();
      callback_(*this, buffer);
      lock.lock();
      busy_ = false;
      changed_.notify_all();
      continue;
    }
    if (state_ == State::Running && !pending_.empty()) {
      playOne(lock);
      continue;
    }
    if (state_ == State::Running && !idleReported_) {
      idleReported_ = true;
      sink_->idle();  // starved: the device plays silence meanwhile
    }
    changed_.wait(lock);
  }
}

void AudioQueue::playOne(std::unique_lock<std::mutex>& lock) {
  AudioQueueBuffer* buffer = pending_.front();
  idleReported_ = false;
  busy_ = true;
  // Hand the sink about 10 ms at a time, so what is still queued is known
  // to within that much (the picture clock leans on it) and pause and stop
  // are seen promptly.
  const uint32_t chunk = std::max<uint32_t>(uint32_t(format_.bytesPerSecond() / 100 / format_.bytesPerFrame()), 1) *
                         uint32_t(format_.bytesPerFrame());
  bool queued = true;
  while (queued && state_ == State::Running && buffer->playedOffset_ < buffer->audioDataByteSize) {
    const uint32_t offset = buffer->playedOffset_;
    const uint32_t size = std::min(chunk, buffer->audioDataByteSize - offset);
    lock.unlock();
    const uint8_t* data = buffer->audioData() + offset;
    const size_t played =
        buffer->filler ? sink_->playFiller(data, size, interrupter_) : sink_->play(data, size, interrupter_);
    lock.lock();
    // A stop during the write clears pending_, and the buffer's offset is then left alone.
    queued = !pending_.empty() && pending_.front() == buffer;  // a stop drops it
    if (queued) buffer->playedOffset_ = offset + uint32_t(std::min<size_t>(played, size));
    if (played < size) break;  // interrupted
  }
  // Only a fully played buffer leaves the queue: a running queue returns it at once, a paused one
  // owes it, and a stopped one drops it.
  if (queued && buffer->playedOffset_ == buffer->audioDataByteSize) {
    pending_.pop_front();
    if (state_ == State::Running) {
      lock.unlock();
      callback_(*this, buffer);
      lock.lock();
    } else if (state_ == State::Paused) {
      owed_.push_back(buffer);
    }
  }
  busy_ = false;
  changed_.notify_all();
}

}  // namespace audio
