#pragma once

#include "platform/base/LazyLibrary.h"

namespace curl {

// libcurl, loaded on first use rather than at start (see
// base::LazyLibrary): it and the TLS, SSH, LDAP and Kerberos libraries it
// needs are only for the network screens. The program calls it through the
// entries of LazyFunctions.inc. Where the entries cannot be built the
// program links libcurl directly.
class LazyLibraries {
 public:
  // The libraries, for loading them ahead (load()) or asking whether they are.
  static base::LazyLibrary& shared();
};

}  // namespace curl
