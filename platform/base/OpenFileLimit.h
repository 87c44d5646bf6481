#pragma once

#include <sys/resource.h>

namespace base {

// The process's limit on open descriptors. The usual soft limit (1,024) is
// far below what the kernel allows (the hard limit): a few hundred idle
// network clients would use up the rest, and then the program could open
// neither a file nor a new connection.
class OpenFileLimit {
 public:
  struct Change {
    rlim_t before = 0;
    rlim_t after = 0;
  };
  // Raises the soft limit to the hard one; answers both values (equal when
  // nothing changed or the change was refused).
  static Change raiseToHard();
};

}  // namespace base
