#pragma once

namespace net {

// Told by the FTP server after a client stored a file, deleted one or
// changed a name. Called on the server's run loop.
class FtpServerDelegate {
 public:
  virtual ~FtpServerDelegate() = default;
  virtual void didReceiveFileListChanged() = 0;
};

}  // namespace net
