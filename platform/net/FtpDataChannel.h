#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/base/FdWatch.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/FtpHostPort.h"

namespace net {

// The data connection of one FTP session: passive (we listen, the client
// connects) or active (we connect to the client). Only the control
// connection's peer may take part: a passive connection from any other
// address is dropped, and an active target must be that address on a port
// of 1024 or above (no bounce, RFC 2577). Lives on its run loop's thread.
class FtpDataChannel {
 public:
  // A connected socket, or an invalid one when none came in time.
  using Connected = std::function<void(base::UniqueFd socket)>;

  FtpDataChannel(base::RunLoop& loop, FtpHostPort controlPeer);
  ~FtpDataChannel();
  FtpDataChannel(const FtpDataChannel&) = delete;
  FtpDataChannel& operator=(const FtpDataChannel&) = delete;

  // Listens on localAddress with a port of the system's choosing; answers
  // the address and port to tell the client, nullopt when listening failed.
  std::optional<FtpHostPort> listenPassive(uint32_t localAddress);
  // Whether `target` may be an active data connection's other end.
  bool mayConnectTo(const FtpHostPort& target) const;
  // Chooses active mode with that target (checked with mayConnectTo first).
  void setActive(const FtpHostPort& target);

  bool configured() const { return mode_ != Mode::None; }
  // Hands over the connection once it is up, at most `timeout` later. The
  // channel is unconfigured afterwards: each transfer sets it up anew.
  void open(Connected done, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void reset();

 private:
  enum class Mode { None, Passive, Active };

  void onAcceptable();
  void onConnected();
  void deliver(base::UniqueFd socket);

  base::RunLoop& loop_;
  const FtpHostPort controlPeer_;
  Mode mode_ = Mode::None;
  base::UniqueFd listener_;
  base::UniqueFd accepted_;    // a passive connection that came before open()
  base::UniqueFd connecting_;  // an active connection under way
  FtpHostPort activeTarget_;
  base::FdWatch watch_;
  std::shared_ptr<base::Timer> deadline_;
  Connected done_;
};

}  // namespace net
