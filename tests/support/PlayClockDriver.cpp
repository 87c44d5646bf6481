#include "tests/support/PlayClockDriver.h"

#include <gtest/gtest.h>

namespace testsupport {
namespace {

// Clock time between two looks at a test's condition; each step runs
// through every wake-up of the workers inside it.
constexpr auto kStep = std::chrono::milliseconds(5);
// Real time the workers may take to settle after a step: a limit against
// a hang only (an open under a sanitizer on a loaded machine is slow).
constexpr auto kSettleLimit = std::chrono::seconds(30);

}  // namespace

bool PlayClockDriver::advanceFor(std::chrono::microseconds span) {
  return clock_.advance(
      span, [this] { loop_.runPending(); }, kSettleLimit);
}

bool PlayClockDriver::advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const int64_t endUs = clock_.nowUs() + std::chrono::microseconds(limit).count();
  while (!done()) {
    if (clock_.nowUs() >= endUs) return false;
    if (!advanceFor(kStep)) {
      ADD_FAILURE() << "the play's workers did not settle at " << clock_.nowUs() << " us of the clock";
      return false;
    }
  }
  return true;
}

}  // namespace testsupport
