#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/base/UniqueFd.h"

namespace upnp {

// The control point's HTTP listener for event notifications, on a port of
// its own. It never runs a thread: the control point's thread polls fd()
// and calls serve(). A request is read whole within a short time and a
// size cap, or answered 400 and dropped.
class EventReceiver {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string from;  // the peer's IPv4 address
    std::string header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
  };
  // Answers the HTTP status for a request.
  using Handler = std::function<int(const Request&)>;

  EventReceiver();
  int fd() const { return listenFd_.get(); }
  uint16_t port() const { return port_; }
  // Accepts the waiting connections, reads each request, answers it with
  // the handler's status and closes it.
  void serve(const Handler& handle);

 private:
  base::UniqueFd listenFd_;
  uint16_t port_ = 0;
};

}  // namespace upnp
