#pragma once

#include <functional>

// Runs `fn` on the main thread and waits until it has run. While it still
// waits to start, `stopRequested` is polled: once it answers true the call
// is withdrawn (it will never run) and false is returned, so a worker that
// is being stopped from the main thread never deadlocks on it. Inline on
// the main thread, or when there is no main loop.
bool call_on_main_unless_stopped(std::function<void()> fn, const std::function<bool()>& stopRequested);

// Posts `fn` to the main thread without waiting.
void post_to_main(std::function<void()> fn);
