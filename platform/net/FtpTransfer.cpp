/*
 * Carries out the data side of FTP transfers on the run loop. Each factory builds a transfer of
 * one kind and arms a watch on the data socket in start(). Every readiness event then runs one
 * bounded pump turn for that kind. A pump answers nullopt to wait for the next event, or an
 * outcome when the transfer is over. finish then cancels the watch, closes the socket and hands
 * the outcome to the stored callback, which may destroy the object. The file descriptor stays
 * owned here until takeFile() hands it out.
 */
#include "platform/net/FtpTransfer.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/base/Logger.h"

namespace net {

namespace {

constexpr base::Logger log("net/ftp");
// kChunk caps one sendfile call and sizes the receive buffer. kTurnBudget caps one turn: a fast
// peer moves at most eight 1 MiB chunks (8 MiB) before the pump yields and waits for the next
// readiness event.
constexpr size_t kChunk = 1 << 20;       // one read or sendfile call
constexpr size_t kTurnBudget = 8 << 20;  // bytes moved per loop turn at most

// POSIX allows EAGAIN and EWOULDBLOCK to be distinct values, so both are tested.
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

FtpTransfer::FtpTransfer(base::RunLoop& loop, Kind kind, base::UniqueFd socket, base::UniqueFd file, Done done)
    : loop_(loop), kind_(kind), socket_(std::move(socket)), file_(std::move(file)), done_(std::move(done)) {}

FtpTransfer::~FtpTransfer() { watch_.cancel(); }

std::unique_ptr<FtpTransfer> FtpTransfer::sendText(base::RunLoop& loop, base::UniqueFd socket, std::string text,
                                                   Done done) {
  // A text transfer has no file, so file_ is left as an empty UniqueFd.
  std::unique_ptr<FtpTransfer> t(new FtpTransfer(loop, Kind::Text, std::move(socket), {}, std::move(done)));
  t->text_ = std::move(text);
  t->start();
  return t;
}

std::unique_ptr<FtpTransfer> FtpTransfer::sendFile(base::RunLoop& loop, base::UniqueFd socket, base::UniqueFd file,
                                                   Done done) {
  std::unique_ptr<FtpTransfer> t(
      new FtpTransfer(loop, Kind::File, std::move(socket), std::move(file), std::move(done)));
  t->start();
  return t;
}

std::unique_ptr<FtpTransfer> FtpTransfer::receive(base::RunLoop& loop, base::UniqueFd socket, base::UniqueFd file,
                                                  Done done) {
  std::unique_ptr<FtpTransfer> t(
      new FtpTransfer(loop, Kind::Receive, std::move(socket), std::move(file), std::move(done)));
  // Only a receive needs the buffer; pumpReceive reads at most kChunk bytes into it per recv.
  t->buffer_.resize(kChunk);
  t->start();
  return t;
}

void FtpTransfer::start() {
  // The first turn runs from the loop, never inside the caller: `done` may
  // destroy this object, which the caller still holds.
  const unsigned events = kind_ == Kind::Receive ? base::kFdReadable : base::kFdWritable;
  // The callback captures this; ~FtpTransfer and finish both cancel the watch, so it cannot fire
  // on a destroyed object.
  watch_ = loop_.watchFd(socket_.get(), events, [this](unsigned) { onReady(); });
}

void FtpTransfer::onReady() {
  std::optional<Outcome> outcome;
  switch (kind_) {
    case Kind::Text:
      outcome = pumpText();
      break;
    case Kind::File:
      outcome = pumpFile();
      break;
    case Kind::Receive:
      outcome = pumpReceive();
      break;
  }
  // Without an outcome the watch stays armed, and the next readiness event resumes the transfer
  // where it stopped.
  if (outcome) finish(*outcome);
}

std::optional<FtpTransfer::Outcome> FtpTransfer::pumpText() {
  while (textSent_ < text_.size()) {
    // Text has no turn budget: it sends until the socket buffer is full (EAGAIN, wait) or all text
    // is out. Any other error is PeerFailed. MSG_NOSIGNAL keeps a closed peer from raising
    // SIGPIPE.
    ssize_t n = ::send(socket_.get(), text_.data() + textSent_, text_.size() - textSent_, MSG_NOSIGNAL);
    if (n < 0) return wouldBlock(errno) || errno == EINTR ? std::nullopt : std::optional(Outcome::PeerFailed);
    textSent_ += static_cast<size_t>(n);
    bytes_ += static_cast<uint64_t>(n);
  }
  // Completed comes only once the last byte went out, and at once when text_ was empty.
  return Outcome::Completed;
}

std::optional<FtpTransfer::Outcome> FtpTransfer::pumpFile() {
  size_t moved = 0;
  while (moved < kTurnBudget) {
    // A null offset makes sendfile read from the file's own position and advance it, so the
    // download starts at the file's current offset and continues from call to call.
    ssize_t n = ::sendfile(socket_.get(), file_.get(), nullptr, kChunk);
    // 0 means end of file, so a file that is fully read out completes the transfer.
    if (n == 0) return Outcome::Completed;
    if (n < 0) {
      if (wouldBlock(errno) || errno == EINTR) return std::nullopt;
      // A broken data connection is blamed on the client; any other error is logged as a local
      // read failure.
      if (errno == EPIPE || errno == ECONNRESET) return Outcome::PeerFailed;
      log.warn("reading a file for a download failed: errno %d", errno);
      return Outcome::LocalFailed;
    }
    moved += static_cast<size_t>(n);
    bytes_ += static_cast<uint64_t>(n);
  }
  // The budget is spent, for example after eight full 1 MiB sendfile calls, and the turn yields
  // with the transfer still running.
  return std::nullopt;
}

std::optional<FtpTransfer::Outcome> FtpTransfer::pumpReceive() {
  size_t moved = 0;
  while (moved < kTurnBudget) {
    ssize_t n = ::recv(socket_.get(), buffer_.data(), buffer_.size(), 0);
    // recv answering 0 is the client's orderly close, which marks the end of an upload.
    if (n == 0) return Outcome::Completed;
    if (n < 0) {
      if (wouldBlock(errno) || errno == EINTR) return std::nullopt;
      return Outcome::PeerFailed;
    }
    // The whole chunk must reach the file before the next recv, so short writes loop. EINTR
    // retries; write returning 0 or any other error is a local failure.
    for (ssize_t written = 0; written < n;) {
      ssize_t w = ::write(file_.get(), buffer_.data() + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        log.warn("writing an upload failed: errno %d", errno);
        return Outcome::LocalFailed;
      }
      written += w;
    }
    moved += static_cast<size_t>(n);
    bytes_ += static_cast<uint64_t>(n);
  }
  return std::nullopt;
}

void FtpTransfer::finish(Outcome outcome) {
  // Cancelling the watch and closing the socket before the callback keeps readiness from
  // re-entering onReady.
  watch_.cancel();
  socket_ = {};
  // done_ is moved to a local, so the callback stays alive on the stack even if calling it
  // destroys this object and with it done_.
  Done done = std::move(done_);
  // `done` may destroy this object: nothing after it touches a member.
  if (done) done(outcome);
}

}  // namespace net
