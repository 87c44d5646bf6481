#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace base {

class RunLoop;

// The one way out of the program. Whatever ends it (a signal, the window's
// close button, a menu) calls terminate(); the will-terminate handlers run
// once, on the main thread, in the order they were added, and then the
// main loop stops.
class Lifecycle {
 public:
  explicit Lifecycle(RunLoop& loop) : loop_(loop) {}
  ~Lifecycle();
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  static Lifecycle* shared();
  void makeShared();

  void onWillTerminate(std::function<void()> handler);
  // Thread-safe; later calls do nothing.
  void terminate(int exitCode = 0);
  bool isTerminating() const;
  int exitCode() const;

 private:
  void runTermination();

  RunLoop& loop_;
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> handlers_;
  bool terminating_ = false;
  int exitCode_ = 0;
};

}  // namespace base
