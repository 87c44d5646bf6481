#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace base {

class RunLoop;

// A task that stays with its loop and runs once for every burst of
// signals: signal() marks it from any thread and wakes the loop without
// allocating, where post() makes a task each time (a redraw for every
// picture of a play). The task runs on the loop's thread after the tasks
// already posted; a signal while it runs runs it again. Once the signal is
// destroyed its task never starts again (one already running finishes); a
// signal that outlives its loop does nothing.
class LoopSignal {
 public:
  LoopSignal(RunLoop& loop, std::function<void()> task);
  ~LoopSignal();
  LoopSignal(const LoopSignal&) = delete;
  LoopSignal& operator=(const LoopSignal&) = delete;

  // Thread-safe.
  void signal();

  // What the loop keeps of a signal: shared, so that a task the loop is
  // running outlives the signal's destruction on another thread.
  struct State {
    std::function<void()> task;
    std::atomic<bool> raised{false};
    std::atomic<bool> live{true};
  };
  // The loop's side, shared with its signals.
  struct Hub {
    std::mutex mutex;     // guards everything below
    int wakeFd = -1;      // the loop's wake-up descriptor; -1 once the loop is gone
    bool raised = false;  // some signal may be raised since the loop last looked
    std::vector<std::shared_ptr<State>> signals;
  };

 private:
  std::shared_ptr<Hub> hub_;
  std::shared_ptr<State> state_;
};

}  // namespace base
