/*
 * Blocks the given signals in the calling thread, reads them from a non-blocking signalfd watched
 * on the run loop and hands each signal number to the callback. Destruction cancels the watch
 * before closing the descriptor, then restores the mask saved at construction.
 */
#include "platform/base/SignalWatcher.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"

namespace base {
namespace {
const Logger log("base/signals");
}

SignalWatcher::SignalWatcher(RunLoop& loop, std::initializer_list<int> signals, std::function<void(int)> onSignal) {
  sigset_t mask;
  sigemptyset(&mask);
  for (int s : signals) sigaddset(&mask, s);
  pthread_sigmask(SIG_BLOCK, &mask, &previousMask_);
  fd_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  // On failure the signals stay blocked and no watch exists; ok() reports it.
  if (fd_ < 0) {
    log.error("signalfd failed: %s", strerror(errno));
    return;
  }
  watch_ = loop.watchFd(fd_, kFdReadable, [fd = fd_, onSignal = std::move(onSignal)](unsigned) {
    // Reads until a short read, so several signals queued before one wakeup are all delivered.
    signalfd_siginfo info;
    while (read(fd, &info, sizeof info) == ssize_t(sizeof info)) onSignal(int(info.ssi_signo));
  });
}

SignalWatcher::~SignalWatcher() {
  watch_.cancel();
  if (fd_ >= 0) close(fd_);
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

}  // namespace base
