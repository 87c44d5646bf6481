#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace base {

// The clock a play is paced by: what time it is, and sleeps of the threads
// that pace themselves on it. The real clock (the program's) is the system's
// monotonic clock and plain sleeps; a virtual clock (tests) only moves when
// its driver moves it, so the workers' timing decisions come out the same
// however loaded the machine is.
class PlayClock {
 public:
  using Cancel = std::function<bool()>;

  // Ends one worker's sleep early once its `cancelled` holds: another thread
  // changed what that cancel looks at (it handed the worker work). Made by
  // Worker::waker(); copyable, thread-safe, and harmless once the worker
  // retired. The clock must outlive it.
  class Waker {
   public:
    Waker() = default;
    void wake() const;

   private:
    friend class PlayClock;
    Waker(PlayClock* clock, uint64_t id) : clock_(clock), id_(id) {}
    PlayClock* clock_ = nullptr;
    uint64_t id_ = 0;
  };

  // One pacing thread's (or an audio output's) part in the clock. Made on
  // the thread that starts the worker, before it starts, so a virtual clock
  // never moves on while the new thread has yet to run; retired when the
  // worker is done. Movable, not copyable; used by the worker only.
  class Worker {
   public:
    Worker() = default;
    ~Worker() { retire(); }
    Worker(Worker&& other) noexcept;
    Worker& operator=(Worker&& other) noexcept;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Sleeps for `span` of the clock. `cancelled` is checked while the
    // sleep lasts (a stop, an interruption) and ends it early: on a virtual
    // clock by itself, on the real clock when wakeSleepers() is called.
    void sleepFor(std::chrono::microseconds span, const Cancel& cancelled = nullptr) const;
    // Sleeps until the clock reads `wakeUs`; `cancelled` as above.
    void sleepUntilUs(int64_t wakeUs, const Cancel& cancelled = nullptr) const;
    // A worker with nothing to do until another thread hands it work (an
    // audio output with nothing queued) does not hold a virtual clock back.
    void setIdle(bool idle) const;
    // The worker is done: it no longer holds the clock back. Idempotent.
    void retire();
    // What another thread calls to end this worker's cancellable sleep
    // (see Waker); taken before the worker's thread starts.
    Waker waker() const { return Waker(clock_, id_); }

    // A busy machine runs the worker late: its first sleep that would end
    // at or after `atUs` lasts `extra` longer (how tests hold a worker up
    // on a virtual clock). The worker's own thread only.
    void holdUpSleepPast(int64_t atUs, std::chrono::microseconds extra) const {
      holdUpAtUs_ = atUs;
      holdUp_ = extra;
    }

    // Makes this the calling thread's worker, for code the thread calls
    // that has no worker of its own (a screen that takes time to show a
    // picture); until retire(). The worker's own thread only.
    void bindThisThread() const;
    // The calling thread's worker; null when it has none.
    static const Worker* ofThisThread();

   private:
    friend class PlayClock;
    Worker(PlayClock* clock, uint64_t id) : clock_(clock), id_(id) {}
    PlayClock* clock_ = nullptr;
    uint64_t id_ = 0;
    // The hold-up to come; the worker's own thread only.
    mutable int64_t holdUpAtUs_ = 0;
    mutable std::chrono::microseconds holdUp_{0};
    // `wakeUs` put off by the hold-up when it is due.
    int64_t heldUp(int64_t wakeUs) const;
  };

  virtual ~PlayClock() = default;

  // The program's clock, shared; lives as long as the process.
  static PlayClock& real();

  // Thread-safe.
  virtual int64_t nowUs() const = 0;
  int64_t nowMs() const { return nowUs() / 1000; }
  Worker enlist() { return Worker(this, addWorker()); }
  // Another thread changed what sleeps' `cancelled` look at (a control of
  // a worker): those now cancelled end. A virtual clock looks by itself.
  virtual void wakeSleepers() {}

 protected:
  // One worker's sleeps whose cancel may now hold end (Waker::wake).
  virtual void wakeWorker(uint64_t) { wakeSleepers(); }
  virtual uint64_t addWorker() { return 0; }
  virtual void removeWorker(uint64_t) {}
  virtual void setWorkerIdle(uint64_t, bool) {}
  virtual void sleepWorkerFor(uint64_t id, std::chrono::microseconds span, const Cancel& cancelled) = 0;
  virtual void sleepWorkerUntil(uint64_t id, int64_t wakeUs, const Cancel& cancelled) = 0;
};

}  // namespace base
