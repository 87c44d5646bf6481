#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioSink.h"
#include "platform/audio/StreamFormat.h"

namespace audio {

// One buffer of an audio queue: the owner fills `audioData()` and sets
// `audioDataByteSize` before enqueueing it.
class AudioQueueBuffer {
 public:
  explicit AudioQueueBuffer(uint32_t capacity) : storage_(capacity) {}
  uint8_t* audioData() { return storage_.data(); }
  uint32_t audioDataBytesCapacity() const { return uint32_t(storage_.size()); }
  uint32_t audioDataByteSize = 0;
  // Silence the owner plays while it waits for its sound (see
  // AudioSink::playFiller).
  bool filler = false;

 private:
  friend class AudioQueue;
  std::vector<uint8_t> storage_;
  uint32_t playedOffset_ = 0;
};

// An output queue of 16-bit PCM buffers. Enqueued buffers play in order on
// the queue's own thread; when one has been played the output callback gets
// it back, on that thread, to fill and enqueue again.
//
// pause() and stop() are synchronous: once they return no callback runs
// until the next start(). stop() is immediate: buffers still queued are
// dropped without a callback.
class AudioQueue {
 public:
  using OutputCallback = std::function<void(AudioQueue&, AudioQueueBuffer*)>;
  using SinkFactory = std::function<std::unique_ptr<AudioSink>()>;

  // Opens an output on `sink`, or on the default sink when null: a sound
  // device through SDL when one opens, else the real-time null sink. The
  // environment can choose: PETREL_AUDIO=null, or wav:FILE to capture.
  static std::unique_ptr<AudioQueue> newOutput(const StreamFormat& format, OutputCallback callback,
                                               std::unique_ptr<AudioSink> sink = nullptr);
  // Replaces the default sink for later newOutput calls (tests, the harness);
  // an empty factory restores the default.
  static void setDefaultSinkFactory(SinkFactory factory);

  ~AudioQueue();
  AudioQueue(const AudioQueue&) = delete;
  AudioQueue& operator=(const AudioQueue&) = delete;

  AudioQueueBuffer* allocateBuffer(uint32_t capacity);
  // false for a buffer of this queue with no bytes, or a foreign buffer.
  bool enqueueBuffer(AudioQueueBuffer* buffer);
  bool start();
  bool pause();
  // Linear PCM has no decoder state to reset: queued buffers stay and play
  // on the next start.
  bool flush();
  bool stop();
  // Stops, ends the queue's thread and frees the buffers.
  void dispose();

  bool isRunning() const;
  const StreamFormat& format() const { return format_; }
  double deviceSampleRate() const { return double(format_.sampleRate); }
  // Bytes enqueued and not yet heard, the device's own buffering included.
  uint64_t queuedBytes() const;
  // How much queuedBytes() may overstate that (see AudioSink::latencyGrainBytes).
  uint64_t queuedGrainBytes() const { return sink_->latencyGrainBytes(); }
  const char* sinkName() const { return sink_->name(); }

 private:
  enum class State { Stopped, Running, Paused };

  AudioQueue(const StreamFormat& format, OutputCallback callback, std::unique_ptr<AudioSink> sink);
  void threadMain();
  void playOne(std::unique_lock<std::mutex>& lock);
  // Waits until the queue's thread is neither playing nor in the callback.
  void waitUntilQuiet(std::unique_lock<std::mutex>& lock);

  // Set at construction, read by both threads. The interrupter is
  // thread-safe: the controlling thread cuts short the queue thread's play.
  const StreamFormat format_;
  const OutputCallback callback_;
  const std::unique_ptr<AudioSink> sink_;
  Interrupter interrupter_;

  // mutex_ guards every field from here to thread_ (not thread_); changed_
  // tells either thread that one of them changed.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<AudioQueueBuffer>> buffers_;
  std::deque<AudioQueueBuffer*> pending_;
  std::deque<AudioQueueBuffer*> owed_;  // played while pausing: called back on the next start
  State state_ = State::Stopped;
  bool busy_ = false;  // the thread is in the sink or the callback
  bool quit_ = false;
  bool idleReported_ = false;
  // Started by the constructor, joined (or detached, from its own callback)
  // by the controlling thread's dispose.
  std::thread thread_;
};

}  // namespace audio
