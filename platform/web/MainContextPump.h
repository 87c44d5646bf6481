#pragma once

#include <glib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/base/FdWatch.h"
#include "platform/base/UniqueFd.h"

namespace web {

// Turns GLib's default main context from the main run loop, so GLib-based
// engines (the web engine's IPC, its compositor, its timers) run on the
// main thread between the program's own tasks. Each pass is GLib's own
// prepare, query, check, dispatch: the context's descriptors become run
// loop watchers and its next timeout a timerfd on the real clock (a test
// loop on the virtual clock still lets GLib's timers run).
//
// One pump per main loop, shared by whoever needs GLib to turn; it stops
// when the last holder lets go. Main thread only.
class MainContextPump {
 public:
  // The pump of the current main loop, made on first use.
  static std::shared_ptr<MainContextPump> shared();
  ~MainContextPump();
  MainContextPump(const MainContextPump&) = delete;
  MainContextPump& operator=(const MainContextPump&) = delete;

 private:
  MainContextPump();
  void schedule();
  void iterate();
  void prepareAndWatch();
  void watch(const GPollFD& fd);
  void armTimer(int timeoutMs);

  GMainContext* context_;
  bool acquired_ = false;
  base::UniqueFd timerFd_;
  base::FdWatch timerWatch_;
  std::vector<GPollFD> fds_;
  std::map<int, std::pair<unsigned, base::FdWatch>> watches_;  // fd -> (events, watcher)
  gint maxPriority_ = 0;
  bool prepared_ = false;
  bool scheduled_ = false;
  bool iterating_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace web
