/*
 * Reads RLIMIT_NOFILE and raises the soft limit when it is below the hard one; a failed read
 * answers zeros for both values.
 */
#include "platform/base/OpenFileLimit.h"

namespace base {

OpenFileLimit::Change OpenFileLimit::raiseToHard() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
  Change change{limit.rlim_cur, limit.rlim_cur};
  if (limit.rlim_cur == limit.rlim_max) return change;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) == 0) change.after = limit.rlim_cur;
  return change;
}

}  // namespace base
