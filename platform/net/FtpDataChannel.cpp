/*
 * Sets up the data connection of one FTP session on the run loop: passive mode listens and
 * accepts, active mode makes a non-blocking connect. listenPassive or setActive picks the mode,
 * and open hands the socket to the Connected callback through deliver. deliver also resets the
 * channel, so each transfer needs a new setup. In passive mode the accept watcher runs from
 * listenPassive onward, and a connection that arrives before open waits in accepted_. A timer
 * armed by open delivers an invalid socket if nothing connects in time; reset tears down the
 * watcher, listener, pending sockets and timer.
 */
#include "platform/net/FtpDataChannel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/base/Logger.h"

namespace net {

namespace {

constexpr base::Logger log("net/ftp");

// Return values are ignored, so a socket that keeps smaller buffers still works. 4 << 20 is
// 4,194,304 bytes in each direction.
void tuneForBulk(int fd) {
  // Large buffers keep a loopback or LAN transfer from stalling on window size.
  int size = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

}  // namespace

FtpDataChannel::FtpDataChannel(base::RunLoop& loop, FtpHostPort controlPeer) : loop_(loop), controlPeer_(controlPeer) {}

FtpDataChannel::~FtpDataChannel() { reset(); }

// The watcher is cancelled and the timer invalidated before they are dropped, so neither callback
// fires on a channel that has moved on. Closing the three descriptors drops any half-made
// connection. done_ is cleared without being called.
void FtpDataChannel::reset() {
  watch_.cancel();
  if (deadline_) deadline_->invalidate();
  deadline_.reset();
  listener_ = {};
  accepted_ = {};
  connecting_ = {};
  done_ = nullptr;
  mode_ = Mode::None;
}

std::optional<FtpHostPort> FtpDataChannel::listenPassive(uint32_t localAddress) {
  // A second passive request closes the previous listener first.
  reset();
  base::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return std::nullopt;
  tuneForBulk(fd.get());
  // Port 0 lets the system choose; getsockname below reads the port it picked.
  sockaddr_in addr = FtpHostPort{localAddress, 0}.sockaddr();
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd.get(), 4) != 0) {
    log.warn("passive listen failed: errno %d", errno);
    return std::nullopt;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  if (getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &len) != 0) return std::nullopt;
  auto hostPort = FtpHostPort::fromSockaddr(bound);
  if (!hostPort) return std::nullopt;
  listener_ = std::move(fd);
  mode_ = Mode::Passive;
  // Accept at once: clients connect right after the reply, before the
  // transfer command.
  watch_ = loop_.watchFd(listener_.get(), base::kFdReadable, [this](unsigned) { onAcceptable(); });
  return FtpHostPort{localAddress, hostPort->port};
}

bool FtpDataChannel::mayConnectTo(const FtpHostPort& target) const {
  // A target of the control peer on port 21 is refused; the same address on port 1024 is accepted.
  return target.address == controlPeer_.address && target.port >= 1024;
}

void FtpDataChannel::setActive(const FtpHostPort& target) {
  // reset closes any passive listener, so only one mode is armed at a time.
  reset();
  activeTarget_ = target;
  mode_ = Mode::Active;
}

void FtpDataChannel::onAcceptable() {
  // The loop runs while the listener is open; accepting the control peer closes it, and that ends
  // the loop.
  while (listener_) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    base::UniqueFd fd(accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) return;  // EAGAIN, or an error the next poll reports again
    auto from = FtpHostPort::fromSockaddr(peer);
    // On continue the refused socket is closed by its UniqueFd, and the next waiting connection is
    // tried.
    if (!from || from->address != controlPeer_.address) {
      log.warn("passive data connection from %s refused: not the control peer",
               from ? from->dotted().c_str() : "a foreign address");
      continue;
    }
    tuneForBulk(fd.get());
    // After the first matching peer the listener closes, so no second connection can join the
    // transfer.
    watch_.cancel();
    listener_ = {};
    // done_ is set only when open() is already waiting; otherwise the socket is kept until open()
    // comes.
    if (done_) {
      deliver(std::move(fd));
    } else {
      accepted_ = std::move(fd);
    }
    return;
  }
}

void FtpDataChannel::open(Connected done, std::chrono::milliseconds timeout) {
  // An unconfigured channel answers at once with an invalid socket.
  if (mode_ == Mode::None) {
    done(base::UniqueFd());
    return;
  }
  done_ = std::move(done);
  // An early passive connection is delivered immediately, with no timer.
  if (accepted_) {
    deliver(std::move(accepted_));
    return;
  }
  // If a connection wins first, deliver's reset invalidates this timer.
  deadline_ =
      loop_.scheduleTimer(std::chrono::duration_cast<base::RunLoop::Duration>(timeout), false, [this](base::Timer&) {
        log.info("data connection timed out");
        deliver(base::UniqueFd());
      });
  if (mode_ == Mode::Passive) return;  // the listener's watcher delivers

  base::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    deliver(base::UniqueFd());
    return;
  }
  tuneForBulk(fd.get());
  sockaddr_in addr = activeTarget_.sockaddr();
  // A connect can complete immediately, as on loopback.
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    deliver(std::move(fd));
    return;
  }
  // EINPROGRESS means the connect goes on in the background. The socket turns writable when it
  // ends, and the result is then read from SO_ERROR.
  if (errno != EINPROGRESS) {
    log.info("active data connection to %s:%u failed: errno %d", activeTarget_.dotted().c_str(), activeTarget_.port,
             errno);
    deliver(base::UniqueFd());
    return;
  }
  connecting_ = std::move(fd);
  watch_ = loop_.watchFd(connecting_.get(), base::kFdWritable, [this](unsigned) { onConnected(); });
}

void FtpDataChannel::onConnected() {
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(connecting_.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
  if (error != 0) {
    log.info("active data connection to %s:%u failed: errno %d", activeTarget_.dotted().c_str(), activeTarget_.port,
             error);
    deliver(base::UniqueFd());
    return;
  }
  deliver(std::move(connecting_));
}

void FtpDataChannel::deliver(base::UniqueFd socket) {
  // The callback is taken out before reset clears done_. Running reset before the call lets the
  // callback set the channel up again without that new state being wiped.
  Connected done = std::move(done_);
  reset();
  if (done) done(std::move(socket));
}

}  // namespace net
