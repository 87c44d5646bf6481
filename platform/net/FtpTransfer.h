#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/FdWatch.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UniqueFd.h"

namespace net {

// Moves the bytes of one FTP transfer over a connected data socket, driven
// by the run loop: a listing text or a file out, or the socket's bytes into
// a file. Each turn moves a bounded amount so the loop's other work (the
// window, other clients) keeps going during a long transfer.
class FtpTransfer {
 public:
  enum class Outcome {
    Completed,    // everything sent, or the client ended the data connection
    PeerFailed,   // the data connection broke
    LocalFailed,  // reading or writing the file failed (disk full...)
  };
  using Done = std::function<void(Outcome)>;

  // Sends `text` and closes the connection.
  static std::unique_ptr<FtpTransfer> sendText(base::RunLoop& loop, base::UniqueFd socket, std::string text, Done done);
  // Sends the file from its current offset to its end.
  static std::unique_ptr<FtpTransfer> sendFile(base::RunLoop& loop, base::UniqueFd socket, base::UniqueFd file,
                                               Done done);
  // Appends what arrives to the file until the client closes.
  static std::unique_ptr<FtpTransfer> receive(base::RunLoop& loop, base::UniqueFd socket, base::UniqueFd file,
                                              Done done);

  ~FtpTransfer();
  FtpTransfer(const FtpTransfer&) = delete;
  FtpTransfer& operator=(const FtpTransfer&) = delete;

  uint64_t bytes() const { return bytes_; }
  // The file, once the transfer is over (a receive's caller closes it and
  // checks the close).
  base::UniqueFd takeFile() { return std::move(file_); }

 private:
  enum class Kind { Text, File, Receive };

  FtpTransfer(base::RunLoop& loop, Kind kind, base::UniqueFd socket, base::UniqueFd file, Done done);
  void start();
  void onReady();
  // One turn; answers an outcome when the transfer is over.
  std::optional<Outcome> pumpText();
  std::optional<Outcome> pumpFile();
  std::optional<Outcome> pumpReceive();
  void finish(Outcome outcome);

  base::RunLoop& loop_;
  const Kind kind_;
  base::UniqueFd socket_;
  base::UniqueFd file_;
  Done done_;
  base::FdWatch watch_;
  std::string text_;
  size_t textSent_ = 0;
  std::vector<char> buffer_;
  uint64_t bytes_ = 0;
};

}  // namespace net
