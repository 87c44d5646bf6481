#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ScopedGlobals.h"
#include "tests/support/Subprocess.h"

namespace testsupport {

// A session message bus of the test's own (dbus-daemon), made the session
// bus of the process while the object lives; the previous address comes
// back when it goes.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool started() const { return env_ != nullptr; }
  const std::string& address() const { return address_; }
  const std::string& error() const { return error_; }

  // `gdbus call` on the session bus at `destination` and `objectPath` with
  // the remaining arguments ("--method", "iface.Method", args...); its
  // output, and its exit status in `status`.
  static std::string call(const std::string& destination, const std::string& objectPath,
                          const std::vector<std::string>& args, int* status);

 private:
  std::unique_ptr<Subprocess> daemon_;
  std::unique_ptr<ScopedEnv> env_;
  std::string address_;
  std::string error_;
};

}  // namespace testsupport
