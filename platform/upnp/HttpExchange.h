#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace upnp {

// One blocking HTTP exchange with a device on the local network: plain
// http only, no redirects, a time-out for the whole exchange and a cap on
// the body (an answer past the cap fails). Safe on any thread.
struct HttpExchange {
  std::string url;
  std::string method = "GET";
  std::string body;
  std::vector<std::string> headers;  // "Name: value"
  std::chrono::milliseconds timeout{5000};
  size_t maxBytes = 1 << 20;

  struct Reply {
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string error;                           // empty when the exchange completed
    bool ok() const { return error.empty() && status >= 200 && status < 300; }
  };
  Reply perform() const;
};

}  // namespace upnp
