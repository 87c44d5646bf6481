#pragma once

#include <functional>
#include <initializer_list>
#include <signal.h>

#include "platform/base/FdWatch.h"

namespace base {

class RunLoop;

// Turns signals (SIGINT, SIGTERM) into calls on a run loop, through a
// signalfd. Create it on the main thread before any other thread starts:
// the signals are blocked in the creating thread and threads made later
// inherit that, so only the loop ever sees them. Destroying it restores the
// previous mask.
class SignalWatcher {
 public:
  SignalWatcher(RunLoop& loop, std::initializer_list<int> signals, std::function<void(int signo)> onSignal);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  bool ok() const { return fd_ >= 0; }

 private:
  sigset_t previousMask_;
  int fd_ = -1;
  FdWatch watch_;
};

}  // namespace base
