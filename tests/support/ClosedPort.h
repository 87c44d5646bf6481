#pragma once

namespace testsupport {

// A loopback TCP port nothing listens on (bound, read and closed again),
// for a connection that must be refused.
int closedLoopbackPort();

}  // namespace testsupport
