#pragma once

#include <cstdint>

namespace base {

// Milliseconds on the system's monotonic clock; never goes backwards and
// does not follow wall-clock changes.
int64_t monotonicMs();

// The same clock in microseconds, for finer intervals.
int64_t monotonicUs();

}  // namespace base
