#pragma once

#include <string>

namespace upnptest {

// The private network's address for servers.
inline constexpr char kServerAddress[] = "10.77.0.1";

// Tests that need a network of their own (multicast discovery, servers
// that come and go) run inside `unshare -n`: the test process runs the
// current test again in a new network namespace, with loopback up, multicast
// on, 239.0.0.0/8 routed to it and kServerAddress on it.
enum class PrivateNetwork {
  Inside,        // this process is in the namespace: run the test's body
  RanElsewhere,  // the test ran in a child; its result has been reported here
  Impossible,    // no namespace can be made here; `why` says why
};
PrivateNetwork enterPrivateNetwork(std::string* why);

}  // namespace upnptest

// In a test body: runs the rest only inside the private network.
#define UPNP_IN_PRIVATE_NETWORK()                                                     \
  do {                                                                                \
    std::string upnpWhy_;                                                             \
    const auto upnpWhere_ = upnptest::enterPrivateNetwork(&upnpWhy_);                 \
    if (upnpWhere_ == upnptest::PrivateNetwork::Impossible) GTEST_SKIP() << upnpWhy_; \
    if (upnpWhere_ == upnptest::PrivateNetwork::RanElsewhere) return;                 \
  } while (false)
