/*
 * Starts a dbus-daemon child that prints its bus address as the first line of standard output,
 * then points DBUS_SESSION_BUS_ADDRESS at it through a ScopedEnv. started() is true only once that
 * variable is set. call() runs gdbus as a separate child against whatever session bus the
 * environment names.
 */
#include "tests/support/PrivateSessionBus.h"

#include "tests/support/Deadline.h"

namespace testsupport {

namespace {
// Starting a daemon takes milliseconds; the limit only stops a hang.
constexpr auto kStartLimit = std::chrono::seconds(30);
}  // namespace

PrivateSessionBus::PrivateSessionBus() {
  daemon_ = std::make_unique<Subprocess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
  if (!daemon_->started()) {
    error_ = "dbus-daemon did not start";
    return;
  }
  // The address is whole only once its newline is printed, so the wait looks for '\n' rather than
  // for any output.
  Deadline(kStartLimit).waitFor([&] { return daemon_->out().find('\n') != std::string::npos; });
  const std::string out = daemon_->out();
  const size_t end = out.find('\n');
  if (end == std::string::npos) {
    error_ = "dbus-daemon printed no address: " + daemon_->err();
    return;
  }
  address_ = out.substr(0, end);
  env_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address_);
}

PrivateSessionBus::~PrivateSessionBus() {
  // The environment is restored before the daemon is killed, so the process is not left naming a
  // bus that is gone.
  env_.reset();
  daemon_.reset();  // killed
}

std::string PrivateSessionBus::call(const std::string& destination, const std::string& objectPath,
                                    const std::vector<std::string>& args, int* status) {
  std::vector<std::string> argv = {"gdbus", "call", "--session", "--dest", destination, "--object-path", objectPath};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  const int rc = Subprocess::run(argv, &out, nullptr, std::chrono::seconds(10));
  if (status) *status = rc;
  return out;
}

}  // namespace testsupport
