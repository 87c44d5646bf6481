/*
 * Runs work on the main run loop, either posted without waiting or posted and awaited with a way
 * to withdraw it. The waiter and the posted lambda share one PendingCall through a shared_ptr, so
 * it outlives whichever side returns first. Its state goes from Waiting to Running to Done, or
 * from Waiting to Withdrawn, and changes only under its mutex.
 */
#include "engine/MainThreadCall.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/base/RunLoop.h"

namespace {

struct PendingCall {
  enum class State { Waiting, Running, Done, Withdrawn };
  std::mutex mutex;
  std::condition_variable changed;
  State state = State::Waiting;
};

}  // namespace

bool call_on_main_unless_stopped(std::function<void()> fn, const std::function<bool()>& stopRequested) {
  if (base::RunLoop::main() == nullptr || base::RunLoop::isMainThread()) {
    fn();
    return true;
  }
  auto call = std::make_shared<PendingCall>();
  const bool posted = base::RunLoop::performOnMainThread(
      [call, fn = std::move(fn)] {
        {
          std::lock_guard lock(call->mutex);
          if (call->state == PendingCall::State::Withdrawn) return;
          call->state = PendingCall::State::Running;
        }
        fn();
        std::lock_guard lock(call->mutex);
        call->state = PendingCall::State::Done;
        call->changed.notify_all();
      },
      false);
  if (!posted) return false;
  std::unique_lock lock(call->mutex);
  for (;;) {
    if (call->state == PendingCall::State::Done) return true;
    // Once the lambda has set Running, the call can no longer be withdrawn, and the wait lasts
    // until fn ends. The 5 ms timed wait keeps stopRequested polled without a notification.
    if (call->state == PendingCall::State::Waiting && stopRequested()) {
      call->state = PendingCall::State::Withdrawn;
      return false;
    }
    call->changed.wait_for(lock, std::chrono::milliseconds(5));
  }
}

void post_to_main(std::function<void()> fn) { base::RunLoop::performOnMainThread(std::move(fn), false); }
