#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What the Wi-Fi screen asks of the embedded web server: start on a port
// (false and a reason when it cannot, the port taken for one), stop, and
// the port it listens on.
class WifiHttpService {
 public:
  virtual ~WifiHttpService() = default;
  virtual bool start(std::string* error) = 0;
  virtual void stop() = 0;
  virtual uint16_t port() const = 0;
};
