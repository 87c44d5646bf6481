#include "platform/base/RunLoop.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <stdexcept>

#include "platform/base/Clock.h"
#include "platform/base/Logger.h"

namespace base {
namespace {

const Logger log("base/runloop");

std::atomic<RunLoop*> gMainLoop{nullptr};
// Changes whenever another loop becomes the main one (or the main one goes),
// so holders of per-loop state can tell a new loop at a reused address.
std::atomic<uint64_t> gMainGeneration{0};
std::atomic<std::thread::id> gMainThread{};

// A repeating timer with no interval would fire without end; hold it to this.
constexpr RunLoop::Duration kMinRepeatInterval{100};

unsigned toFdEvents(short revents) {
  unsigned bits = 0;
  if (revents & (POLLIN | POLLPRI)) bits |= kFdReadable;
  if (revents & POLLOUT) bits |= kFdWritable;
  if (revents & (POLLERR | POLLNVAL)) bits |= kFdError;
  if (revents & POLLHUP) bits |= kFdHangUp;
  return bits;
}

}  // namespace

struct RunLoop::Task {
  std::function<void()> fn;
  // Only for callers that wait for the task.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool ran = false;

  void complete(bool didRun) {
    std::lock_guard lock(mutex);
    done = true;
    ran = didRun;
    finished.notify_all();
  }
};

RunLoop::RunLoop(ClockKind clock) : clock_(clock), startUs_(monotonicUs()) {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) throw std::runtime_error("RunLoop: eventfd failed");
  signalHub_->wakeFd = wakeFd_;
}

RunLoop::~RunLoop() {
  RunLoop* self = this;
  if (gMainLoop.compare_exchange_strong(self, nullptr)) gMainGeneration.fetch_add(1);
  shutdown();
  {
    // Signals that outlive the loop find it gone.
    std::lock_guard lock(signalHub_->mutex);
    signalHub_->wakeFd = -1;
    signalHub_->signals.clear();
  }
  close(wakeFd_);
}

RunLoop* RunLoop::main() { return gMainLoop.load(); }

void RunLoop::makeMain() {
  thread_ = std::this_thread::get_id();
  gMainThread.store(thread_);
  gMainLoop.store(this);
  gMainGeneration.fetch_add(1);
}

uint64_t RunLoop::mainGeneration() { return gMainGeneration.load(); }

bool RunLoop::isMainThread() { return main() && std::this_thread::get_id() == gMainThread.load(); }

bool RunLoop::performOnMainThread(std::function<void()> fn, bool waitUntilDone) {
  RunLoop* loop = main();
  if (!loop || (waitUntilDone && isMainThread())) {
    fn();
    return true;
  }
  auto task = std::make_shared<Task>();
  task->fn = std::move(fn);
  {
    std::lock_guard lock(loop->mutex_);
    if (loop->shutDown_) return false;
    loop->tasks_.push_back(task);
    loop->wake();
  }
  if (!waitUntilDone) return true;
  std::unique_lock lock(task->mutex);
  task->finished.wait(lock, [&] { return task->done; });
  return task->ran;
}

void RunLoop::post(std::function<void()> fn) {
  auto task = std::make_shared<Task>();
  task->fn = std::move(fn);
  {
    std::lock_guard lock(mutex_);
    if (shutDown_) {
      log.debug("task posted after shutdown dropped");
      return;
    }
    tasks_.push_back(std::move(task));
    wake();
  }
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(Duration interval, bool repeats, Timer::Callback callback) {
  if (repeats) interval = std::max(interval, kMinRepeatInterval);
  interval = std::max(interval, Duration{0});
  auto timer = std::make_shared<Timer>(interval, repeats, std::move(callback), now() + interval);
  {
    std::lock_guard lock(mutex_);
    if (shutDown_) {
      timer->invalidate();
      return timer;
    }
    timers_.push_back(timer);
  }
  wake();
  return timer;
}

void RunLoop::dispatchAfter(Duration delay, std::function<void()> fn) {
  scheduleTimer(delay, false, [fn = std::move(fn)](Timer&) { fn(); });
}

FdWatch RunLoop::watchFd(int fd, unsigned events, std::function<void(unsigned)> callback) {
  auto entry = std::make_shared<FdWatch::Entry>();
  entry->fd = fd;
  entry->events = events & (kFdReadable | kFdWritable);
  entry->callback = std::move(callback);
  {
    std::lock_guard lock(mutex_);
    watchers_.push_back(entry);
  }
  wake();
  return FdWatch(entry);
}

size_t RunLoop::pendingTaskCount() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

RunLoop::Duration RunLoop::now() const {
  if (clock_ == ClockKind::Virtual) {
    std::lock_guard lock(mutex_);
    return virtualNow_;
  }
  return Duration(monotonicUs() - startUs_);
}

// Other threads wake the loop while holding mutex_: the loop's owner may
// destroy it as soon as it has seen their request, and it sees the request
// only under the same lock, so the descriptor is still open for the write.
void RunLoop::wake() {
  const uint64_t one = 1;
  // A full counter already means a pending wake-up; nothing is lost.
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

size_t RunLoop::runTasks() {
  size_t count;
  {
    std::lock_guard lock(mutex_);
    count = tasks_.size();
  }
  // Only the tasks queued now: a task that posts another does not starve timers.
  size_t ran = 0;
  for (; ran < count; ++ran) {
    std::shared_ptr<Task> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) break;  // a nested loop took them
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task->fn();
    task->fn = nullptr;
    task->complete(true);
  }
  return ran;
}

size_t RunLoop::runSignals() {
  // The outermost run reuses the loop's list; one nested in a signal's task
  // keeps a list of its own.
  std::vector<std::shared_ptr<LoopSignal::State>> nested;
  const bool outermost = !signalling_;
  auto& firing = outermost ? firing_ : nested;
  {
    std::lock_guard lock(signalHub_->mutex);
    if (!signalHub_->raised) return 0;
    signalHub_->raised = false;
    for (const auto& s : signalHub_->signals)
      if (s->raised.exchange(false)) firing.push_back(s);
  }
  signalling_ = true;
  size_t ran = 0;
  for (auto& s : firing) {
    if (s->live.load()) {
      s->task();
      ++ran;
    }
    s.reset();
  }
  firing.clear();
  if (outermost) signalling_ = false;
  return ran;
}

// Fires `timer`, due at `due`, and moves a repeating one to its next time.
void RunLoop::fireTimer(const std::shared_ptr<Timer>& timer, Duration due, Duration now, bool catchUp) {
  if (timer->repeats()) {
    auto next = due + timer->interval();
    // A real-time loop that fell behind fires once and skips the missed ticks.
    if (catchUp && next <= now) next += ((now - next) / timer->interval() + 1) * timer->interval();
    timer->setFireTime(next);
  }
  timer->fire();
}

size_t RunLoop::fireDueTimers() {
  const Duration current = now();
  std::vector<std::shared_ptr<Timer>> due;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [](const auto& t) { return !t->isValid(); });
    for (const auto& t : timers_)
      if (t->fireTime() <= current) due.push_back(t);
  }
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a->fireTime() < b->fireTime(); });
  size_t fired = 0;
  for (const auto& t : due) {
    if (!t->isValid()) continue;
    fireTimer(t, t->fireTime(), current, clock_ == ClockKind::Real);
    ++fired;
  }
  return fired;
}

std::optional<RunLoop::Duration> RunLoop::nextTimerTime() {
  std::lock_guard lock(mutex_);
  std::optional<Duration> next;
  for (const auto& t : timers_)
    if (t->isValid() && (!next || t->fireTime() < *next)) next = t->fireTime();
  return next;
}

void RunLoop::advance(Duration by) {
  if (clock_ != ClockKind::Virtual) {
    log.error("advance() called on a real-time loop; ignored");
    return;
  }
  Duration target;
  {
    std::lock_guard lock(mutex_);
    target = virtualNow_ + std::max(by, Duration{0});
  }
  // One timer at a time, so a timer scheduled by a callback and due within
  // the window fires too, in order.
  for (;;) {
    auto next = nextTimerTime();
    if (!next || *next > target) break;
    std::shared_ptr<Timer> timer;
    {
      std::lock_guard lock(mutex_);
      virtualNow_ = std::max(virtualNow_, *next);
      for (const auto& t : timers_)
        if (t->isValid() && t->fireTime() == *next) {
          timer = t;
          break;
        }
    }
    if (timer) fireTimer(timer, *next, *next, false);
  }
  std::lock_guard lock(mutex_);
  virtualNow_ = target;
}

size_t RunLoop::pollOnce(int timeoutMs) {
  // The outermost poll reuses the loop's lists, so a poll allocates
  // nothing once they have grown; a poll nested in a callback (a loop run
  // inside a handler) keeps lists of its own.
  std::vector<std::shared_ptr<FdWatch::Entry>> nestedWatched;
  std::vector<pollfd> nestedFds;
  const bool outermost = !polling_;
  auto& watched = outermost ? pollWatched_ : nestedWatched;
  auto& fds = outermost ? pollFds_ : nestedFds;
  polling_ = true;
  struct Done {
    RunLoop& loop;
    bool outermost;
    ~Done() {
      if (!outermost) return;
      loop.pollWatched_.clear();  // the entries are not kept alive between polls
      loop.polling_ = false;
    }
  } done{*this, outermost};
  watched.clear();
  fds.clear();
  {
    std::lock_guard lock(mutex_);
    std::erase_if(watchers_, [](const auto& w) { return !w->active.load(); });
    for (const auto& w : watchers_)
      if (w->events.load()) watched.push_back(w);
  }
  fds.push_back({wakeFd_, POLLIN, 0});
  for (const auto& w : watched) {
    short ev = 0;
    if (w->events & kFdReadable) ev |= POLLIN;
    if (w->events & kFdWritable) ev |= POLLOUT;
    fds.push_back({w->fd, ev, 0});
  }
  int n = poll(fds.data(), fds.size(), timeoutMs);
  if (n < 0) {
    if (errno != EINTR) log.warn("poll failed: errno %d", errno);
    return 0;
  }
  if (fds[0].revents & POLLIN) {
    uint64_t counter;
    [[maybe_unused]] ssize_t r = read(wakeFd_, &counter, sizeof counter);
  }
  size_t handled = 0;
  for (size_t i = 1; i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    auto& w = watched[i - 1];
    if (!w->active.load()) continue;
    if (fds[i].revents & POLLNVAL) {
      // The descriptor was closed under the watcher; watching it would spin.
      log.warn("watched descriptor %d is not open; watcher removed", w->fd);
      w->active = false;
    }
    w->callback(toFdEvents(fds[i].revents));
    ++handled;
  }
  return handled;
}

size_t RunLoop::runPending() { return runTasks() + runSignals() + fireDueTimers() + pollOnce(0); }

bool RunLoop::runOnce(std::optional<Duration> timeout) {
  const int64_t deadlineUs = timeout ? monotonicUs() + timeout->count() : -1;
  for (;;) {
    if (runTasks() + runSignals() + fireDueTimers() > 0) return true;
    int64_t waitUs = -1;  // for ever
    {
      std::lock_guard lock(mutex_);
      if (stopRequested_ || shutDown_) return false;
      if (!tasks_.empty()) waitUs = 0;
    }
    {
      std::lock_guard lock(signalHub_->mutex);
      if (signalHub_->raised) waitUs = 0;
    }
    if (deadlineUs >= 0) {
      int64_t left = std::max<int64_t>(0, deadlineUs - monotonicUs());
      waitUs = waitUs < 0 ? left : std::min(waitUs, left);
    }
    if (clock_ == ClockKind::Real) {
      if (auto next = nextTimerTime()) {
        int64_t untilTimer = std::max<int64_t>(0, (*next - now()).count());
        waitUs = waitUs < 0 ? untilTimer : std::min(waitUs, untilTimer);
      }
    }
    // Round up: waking a little early would only spin.
    const int waitMs = waitUs < 0 ? -1 : int((waitUs + 999) / 1000);
    if (pollOnce(waitMs) > 0) return true;
    if (deadlineUs >= 0 && monotonicUs() >= deadlineUs) return runTasks() + runSignals() + fireDueTimers() > 0;
  }
}

bool RunLoop::runUntil(const std::function<bool()>& done, Duration limit) {
  constexpr Duration kRecheck = std::chrono::milliseconds(10);
  const int64_t deadlineUs = monotonicUs() + limit.count();
  while (!done()) {
    const int64_t leftUs = deadlineUs - monotonicUs();
    if (leftUs <= 0) return done();
    runOnce(std::min(Duration(leftUs), kRecheck));
  }
  return true;
}

void RunLoop::runFor(Duration span) {
  // Nothing to re-check: each turn sleeps until there is work or the span
  // is over, where runUntil would wake every 10 ms.
  const int64_t deadlineUs = monotonicUs() + span.count();
  for (int64_t leftUs = span.count(); leftUs > 0; leftUs = deadlineUs - monotonicUs()) runOnce(Duration(leftUs));
}

void RunLoop::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopRequested_ || shutDown_) {
        stopRequested_ = false;
        return;
      }
    }
    runOnce();
  }
}

void RunLoop::stop() {
  std::lock_guard lock(mutex_);
  stopRequested_ = true;
  wake();
}

void RunLoop::shutdown() {
  std::deque<std::shared_ptr<Task>> abandoned;
  std::vector<std::shared_ptr<Timer>> timers;
  {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    abandoned.swap(tasks_);
    timers.swap(timers_);
  }
  for (auto& t : timers) t->invalidate();
  for (auto& task : abandoned) task->complete(false);
  wake();
}

}  // namespace base
