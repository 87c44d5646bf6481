/*
 * Runs one FTP client's control connection on the run loop. Bytes read from the socket are split
 * into lines, with telnet sequences dropped and over-long lines replaced by an empty queue entry.
 * Lines are then run one at a time through the command table and a handler map, and replies pile
 * up in out_ until a non-blocking flush sends them. A transfer sets busy_, which keeps later
 * commands in queued_ until transferDone, uploadCommitted or uploadFailed clears it and runs the
 * queue again; only ABOR is acted on out of turn. Reading and dispatching pause while too many
 * replies are unsent or too many lines wait, and close() tears down once and tells the owner
 * through hooks_.ended.
 */
#include "platform/net/FtpSession.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <unordered_map>

#include "platform/base/FileManager.h"
#include "platform/base/Logger.h"
#include "platform/base/Path.h"
#include "platform/net/FtpListing.h"

namespace net {

namespace {

constexpr base::Logger log("net/ftp");
// parseLines refuses a line once its bytes before the '\n' reach this count, or once this many
// bytes are buffered with no '\n' in them.
constexpr size_t kMaxLine = 8192;               // a command line's bytes, its end included
// With the 4096-byte buffer in readControl, four full reads reach 16384 and end the turn.
constexpr size_t kReadPerTurn = 16 << 10;       // control bytes read per loop turn
// Once out_ reaches this, wantsInput stops reading and runQueued stops dispatching; flush resumes
// queued commands only after out_ drops below half of it.
constexpr size_t kMaxUnsentReplies = 64 << 10;  // no more commands run, nor are read, beyond this
// wantsInput stops reading control bytes while this many lines wait in queued_, for example during
// a long transfer.
constexpr size_t kMaxQueued = 64;               // lines read ahead of a transfer's end
// A client killed mid-upload ends its data connection as a finished one
// does; the end of its control connection may come a moment later.
constexpr auto kUploadSettle = std::chrono::milliseconds(50);

// The form argument of listing(), passed as a plain int.
enum ListForm { kList = 0, kNlst = 1, kMlsd = 2 };

// Bytes go through unsigned char because std::toupper is undefined for negative values, which
// bytes above 127 become in a signed char.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Drops telnet command sequences (RFC 854): clients send IAC IP IAC DM
// before ABOR. A doubled IAC stands for the byte itself.
std::string withoutTelnet(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c != 0xFF) {
      out.push_back(line[i]);
      continue;
    }
    // A lone IAC at the very end of the line is dropped.
    if (i + 1 >= line.size()) break;
    const auto next = static_cast<unsigned char>(line[i + 1]);
    if (next == 0xFF) {
      out.push_back(line[i]);
      ++i;
    } else if (next >= 251 && next <= 254) {
      // Three bytes in all are skipped: IAC here, then the verb and its option, with the loop's
      // ++i taking the last.
      i += 2;  // WILL/WONT/DO/DONT and their option
    } else {
      // Any other command is two bytes, IAC and the command. Both are dropped, so IAC IP IAC DM
      // followed by ABOR leaves "ABOR".
      ++i;
    }
  }
  return out;
}

// "PWD" quoting: a double quote inside the path is doubled (RFC 959 appendix II).
std::string pwdQuoted(const std::string& path) {
  // For example, /a"b becomes "/a""b".
  std::string out = "\"";
  for (char c : path) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  return out + "\"";
}

// A leading dot and a random 64-bit hex value; store opens it with O_EXCL, so an existing name
// makes the open fail instead of being reused.
std::string hiddenPartName() {
  // Seeded once, and shared by every session in the process.
  static std::mt19937_64 random{std::random_device{}()};
  char name[40];
  snprintf(name, sizeof name, ".ftp-%016llx.part", static_cast<unsigned long long>(random()));
  return name;
}

}  // namespace

// partPath is the hidden name a new file grows under; finalPath is the name it takes once
// committed.
struct FtpSession::Upload {
  std::string partPath;
  std::string finalPath;
  // The client continues a file already in the folder (REST + STOR, APPE):
  // it is written in place, and an abort or a crash keeps what came, ready
  // for the next resume. partPath is then empty.
  bool resumed = false;
};

FtpSession::FtpSession(base::RunLoop& loop, base::UniqueFd control, FtpHostPort peer, FtpHostPort local,
                       const FtpFileSystem& files, const FtpCommandTable& commands, Hooks hooks,
                       std::chrono::milliseconds idleLimit)
    : loop_(loop),
      control_(std::move(control)),
      peer_(peer),
      local_(local),
      files_(files),
      commands_(commands),
      hooks_(std::move(hooks)),
      data_(loop, peer),
      idleLimit_(idleLimit) {}

// Unlike close(), the destructor does not call hooks_.ended, so the owner hears nothing from it.
FtpSession::~FtpSession() {
  if (idleTimer_) idleTimer_->invalidate();
  controlWatch_.cancel();
  transfer_.reset();
  // An upload being named has all its data: it is stored all the same.
  if (upload_ && !(commit_ && commit_->naming())) discardUpload(*upload_);
}

void FtpSession::start() {
  // Inline urgent data: the Synch that precedes ABOR stays in the stream,
  // where the telnet filter drops it.
  int on = 1;
  // Return values are not checked; a failed option leaves the connection working, just without the
  // behaviour described.
  setsockopt(control_.get(), SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
  // Replies are small and come in pairs (150, then 226): no waiting on Nagle.
  setsockopt(control_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Starts as readable only; watchControl later switches reading and writing interest on and off.
  controlWatch_ = loop_.watchFd(control_.get(), base::kFdReadable, [this](unsigned events) { onControl(events); });
  reply(220, "Ready.");
  armIdleTimer();
}

// Each call replaces the previous timer. parseLines calls it whenever a complete line arrives, so
// the limit counts from the client's last line.
void FtpSession::armIdleTimer() {
  if (idleTimer_) idleTimer_->invalidate();
  idleTimer_ =
      loop_.scheduleTimer(std::chrono::duration_cast<base::RunLoop::Duration>(idleLimit_), false, [this](base::Timer&) {
        if (busy_) {
          armIdleTimer();  // a long transfer is not idleness
          return;
        }
        // A client that has not read its replies for so long
        // would not read a farewell either.
        if (!out_.empty() || closing_) {
          close();
          return;
        }
        // If the 421 cannot all be sent, closeAfterReplies leaves the session open and the timer
        // is re-armed. On its next firing out_ is non-empty or closing_ is set, and the session
        // closes outright.
        reply(421, "Idle too long; closing.");
        closeAfterReplies();
        if (!ended_) armIdleTimer();
      });
}

void FtpSession::close() {
  // ended_ makes close idempotent; callers that may have closed the session check it before
  // touching anything else.
  if (ended_) return;
  ended_ = true;
  if (idleTimer_) idleTimer_->invalidate();
  controlWatch_.cancel();
  transfer_.reset();
  // The prepared data endpoint goes too, not only a transfer under way.
  data_.reset();
  if (upload_) {
    if (!(commit_ && commit_->naming())) discardUpload(*upload_);
    upload_.reset();
  }
  commit_.reset();
  // Closes the socket; flush's loop tests control_, so nothing more is sent.
  control_ = {};
  // Runs last, after every member is settled, so the owner hears of the end only once the session
  // has finished its own cleanup.
  if (hooks_.ended) hooks_.ended(this);
}

// ---- control connection ------------------------------------------------------

void FtpSession::onControl(unsigned events) {
  if (ended_) return;
  // Draining replies first can end the session, through a send error or a finished closing_, hence
  // the second check.
  if (events & base::kFdWritable) flush();
  if (ended_) return;
  // A hang-up or error also goes through readControl, where recv returns 0 or fails, and the
  // session closes.
  if ((events & (base::kFdReadable | base::kFdHangUp | base::kFdError)) && !peerClosed_ && wantsInput()) {
    if (!readControl()) {
      peerClosed_ = true;
      close();
      return;
    }
  }
  // Runs even without new bytes, so lines already buffered are parsed and run once backpressure
  // eases.
  takeLines();
}

// Returns false on end of stream or a hard error, and true when the socket is drained or the
// turn's share is used. Bytes are appended to in_ unparsed.
bool FtpSession::readControl() {
  char buffer[4096];
  // A bounded share per turn: a client that sends without pause must not
  // hold the loop.
  for (size_t got = 0; got < kReadPerTurn;) {
    ssize_t n = ::recv(control_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      in_.append(buffer, static_cast<size_t>(n));
      got += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return false;
    // EINTR counts as drained; the next readable event resumes reading.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
    return false;
  }
  return true;
}

bool FtpSession::wantsInput() const {
  // closing_ stops reading after QUIT or an idle farewell, and the two limits give backpressure to
  // a client that sends faster than replies go out.
  return !closing_ && out_.size() < kMaxUnsentReplies && queued_.size() < kMaxQueued;
}

// start marks the beginning of the next unconsumed line, and everything before it is erased once
// at the end.
void FtpSession::parseLines() {
  // One pass over what came, one erase at its end: linear in the bytes.
  size_t start = 0;
  bool any = false;
  for (size_t end; !closing_ && (end = in_.find('\n', start)) != std::string::npos; start = end + 1) {
    any = true;
    // droppingLine_ from an earlier call means this '\n' ends the tail of a line already refused,
    // so no second entry is queued. A complete line that is too long gets one empty entry so that
    // its 500 comes in order with the other replies.
    if (droppingLine_ || end - start >= kMaxLine) {
      if (!droppingLine_) queued_.emplace_back();  // answered in its turn
      droppingLine_ = false;
      continue;
    }
    // Telnet bytes are removed before the '\r' is stripped, so a Synch ahead of the command does
    // not hide the command word.
    std::string line = withoutTelnet(in_.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // While data flows, ABOR is acted on as soon as it is read instead of queued. During commit_
    // the data is already complete, so ABOR queues and clientAbandoned finds it there.
    if (busy_ && !commit_ && upper(line.substr(0, 4)) == "ABOR") {
      abortTransfer(true);
      continue;
    }
    queued_.push_back(std::move(line));
  }
  in_.erase(0, start);
  // An over-long line is refused as soon as it is too long; what follows
  // of it, up to its end, is dropped as it comes.
  if (in_.size() >= kMaxLine && in_.find('\n') == std::string::npos) {
    // Queued only on the first detection; later calls with droppingLine_ still set add nothing.
    if (!droppingLine_) queued_.emplace_back();
    droppingLine_ = true;
  }
  // While dropping, each partial tail is thrown away as it arrives rather than buffered.
  if (droppingLine_) in_.clear();
  // Only complete lines count as activity, so partial bytes alone do not hold off the idle limit.
  if (any) armIdleTimer();
}

// Parse, run, then flush: replies from a whole batch go out together.
void FtpSession::takeLines() {
  if (ended_) return;
  parseLines();
  runQueued();
  if (!ended_) flush();
}

void FtpSession::runQueued() {
  // Replies are written once the batch has run, not one by one; commands
  // wait while too many replies are unread.
  ++dispatching_;
  while (!busy_ && !closing_ && !ended_ && !queued_.empty() && out_.size() < kMaxUnsentReplies) {
    std::optional<std::string> line = std::move(queued_.front());
    queued_.pop_front();
    // An empty entry is an over-long line; it clears REST and RNFR state just as dispatch does
    // after any other command.
    if (line) {
      dispatch(*line);
    } else {
      reply(500, "Line too long.");
      restartAt_ = 0;
      renameFrom_.reset();
    }
  }
  --dispatching_;
  // Only the outermost call flushes, and only if the session still exists.
  if (!dispatching_ && !ended_) flush();
}

FtpSession::Handler FtpSession::handlerFor(const std::string& word) {
  // Built once. A command the table knows but this map lacks gets 502; X-prefixed names share the
  // handlers of their plain forms.
  static const std::unordered_map<std::string, Handler> handlers = {
      {"USER", &FtpSession::cmdUser}, {"PASS", &FtpSession::cmdPass}, {"QUIT", &FtpSession::cmdQuit},
      {"FEAT", &FtpSession::cmdFeat}, {"SYST", &FtpSession::cmdSyst}, {"NOOP", &FtpSession::cmdNoop},
      {"OPTS", &FtpSession::cmdOpts}, {"STAT", &FtpSession::cmdStat}, {"TYPE", &FtpSession::cmdType},
      {"MODE", &FtpSession::cmdMode}, {"STRU", &FtpSession::cmdStru}, {"ALLO", &FtpSession::cmdAllo},
      {"PWD", &FtpSession::cmdPwd},   {"XPWD", &FtpSession::cmdPwd},  {"CWD", &FtpSession::cmdCwd},
      {"XCWD", &FtpSession::cmdCwd},  {"CDUP", &FtpSession::cmdCdup}, {"XCUP", &FtpSession::cmdCdup},
      {"MKD", &FtpSession::cmdMkd},   {"XMKD", &FtpSession::cmdMkd},  {"RMD", &FtpSession::cmdRmd},
      {"XRMD", &FtpSession::cmdRmd},  {"LIST", &FtpSession::cmdList}, {"NLST", &FtpSession::cmdNlst},
      {"MLSD", &FtpSession::cmdMlsd}, {"MLST", &FtpSession::cmdMlst}, {"SIZE", &FtpSession::cmdSize},
      {"MDTM", &FtpSession::cmdMdtm}, {"RETR", &FtpSession::cmdRetr}, {"STOR", &FtpSession::cmdStor},
      {"APPE", &FtpSession::cmdAppe}, {"REST", &FtpSession::cmdRest}, {"DELE", &FtpSession::cmdDele},
      {"RNFR", &FtpSession::cmdRnfr}, {"RNTO", &FtpSession::cmdRnto}, {"PORT", &FtpSession::cmdPort},
      {"LPRT", &FtpSession::cmdLprt}, {"EPRT", &FtpSession::cmdEprt}, {"PASV", &FtpSession::cmdPasv},
      {"EPSV", &FtpSession::cmdEpsv}, {"ABOR", &FtpSession::cmdAbor},
  };
  auto it = handlers.find(word);
  return it == handlers.end() ? nullptr : it->second;
}

void FtpSession::dispatch(const std::string& line) {
  if (line.find('\0') != std::string::npos) {
    reply(501, "Bad characters in the command.");
    return;
  }
  // The word ends at the first space and the argument keeps the rest as it stands: "stor a b.txt"
  // gives STOR and "a b.txt".
  const size_t space = line.find(' ');
  const std::string word = upper(line.substr(0, space));
  const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
  // The table decides whether a word is known, whether it needs a login and what argument it
  // takes; this map supplies the code.
  const FtpCommandTable::Command* command = commands_.find(word);
  Handler handler = command ? handlerFor(word) : nullptr;
  if (!command) {
    reply(500, "Unknown command.");
  } else if (!handler) {
    reply(502, "Command not implemented.");
  } else if (command->needsLogin && !loggedIn_) {
    reply(530, "Please log in with USER and PASS.");
  } else if ((command->argument == FtpCommandTable::Argument::None && !argument.empty()) ||
             (command->argument == FtpCommandTable::Argument::Required && argument.empty())) {
    reply(501, "Syntax error in parameters or arguments.");
  } else {
    (this->*handler)(argument);
  }
  // A restart point and a rename source hold for the very next command only.
  if (word != "REST") restartAt_ = 0;
  if (word != "RNFR") renameFrom_.reset();
}

// Appends to out_ only. For example, code 211 with "A:\n B\nEnd" gives "211-A", " B", then "211
// End", each ending in CRLF.
void FtpSession::reply(int code, const std::string& text) {
  if (ended_) return;
  // Several lines: "code-first", the middle ones as they are, "code last".
  size_t start = 0;
  size_t end = text.find('\n');
  if (end == std::string::npos) {
    out_ += std::to_string(code) + " " + text + "\r\n";
  } else {
    out_ += std::to_string(code) + "-" + text.substr(0, end) + "\r\n";
    start = end + 1;
    while ((end = text.find('\n', start)) != std::string::npos) {
      out_ += text.substr(start, end - start) + "\r\n";
      start = end + 1;
    }
    out_ += std::to_string(code) + " " + text.substr(start) + "\r\n";
  }
  // Outside a batch the reply is sent at once; inside one, runQueued flushes when the batch ends.
  if (!dispatching_) flush();
}

void FtpSession::flush() {
  while (!out_.empty() && control_) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE; a short send
    // keeps the unsent rest in out_.
    ssize_t n = ::send(control_.get(), out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
      close();
      return;
    }
    out_.erase(0, static_cast<size_t>(n));
  }
  // closing_ waits for out_ to empty, so QUIT's 221 reaches the client before the socket closes.
  if (out_.empty() && closing_) {
    close();
    return;
  }
  // Drained enough: the commands read ahead run, and reading resumes.
  if (!dispatching_ && !queued_.empty() && !busy_ && out_.size() < kMaxUnsentReplies / 2) {
    runQueued();
    return;
  }
  watchControl();
}

void FtpSession::watchControl() {
  if (ended_) return;
  // Writable interest only while bytes remain, so a full socket wakes onControl once it drains
  // without spinning while out_ is empty.
  const bool reading = !peerClosed_ && wantsInput();
  controlWatch_.setEvents((reading ? unsigned(base::kFdReadable) : 0u) |
                          (out_.empty() ? 0u : unsigned(base::kFdWritable)));
}

void FtpSession::closeAfterReplies() {
  // Stops reading and dispatching through wantsInput and runQueued; flush closes once out_ is
  // empty.
  closing_ = true;
  flush();
}

// ---- transfers ---------------------------------------------------------------

std::optional<std::string> FtpSession::pathOf(const std::string& argument) {
  return FtpFileSystem::virtualPath(cwd_, argument);
}

std::optional<FtpSession::Found> FtpSession::find(const std::string& argument) {
  // Any step that finds nothing ends in nullopt; Found carries the client's path, the disk entry
  // and its stat facts.
  auto path = pathOf(argument);
  auto entry = path ? files_.existing(*path) : std::nullopt;
  auto facts = entry ? files_.stat(*entry) : std::nullopt;
  if (!facts) return std::nullopt;
  return Found{*path, *entry, *facts};
}

bool FtpSession::needsData() {
  // Callers check this after the file checks, so a missing file answers 550 before a missing PORT
  // or PASV answers 425.
  if (data_.configured()) return true;
  reply(425, "Use PORT, EPRT, PASV or EPSV first.");
  return false;
}

void FtpSession::startTransfer(std::function<void(base::UniqueFd socket)> begin) {
  // busy_ is set before the 150, so lines read from now on wait in the queue.
  busy_ = true;
  reply(150, "Opening data connection.");
  data_.open([this, begin = std::move(begin)](base::UniqueFd socket) {
    // An invalid socket means the data connection failed; a prepared upload's part file is removed
    // and queued commands resume.
    if (!socket) {
      busy_ = false;
      if (upload_) {
        discardUpload(*upload_);
        upload_.reset();
      }
      reply(425, "Can't open data connection.");
      runQueued();
      return;
    }
    begin(std::move(socket));
  });
}

void FtpSession::transferDone(FtpTransfer::Outcome outcome, const std::string& what) {
  transfer_.reset();
  busy_ = false;
  switch (outcome) {
    case FtpTransfer::Outcome::Completed:
      reply(226, what);
      break;
    case FtpTransfer::Outcome::PeerFailed:
      reply(426, "Connection closed; transfer aborted.");
      break;
    case FtpTransfer::Outcome::LocalFailed:
      reply(451, "Local error; transfer aborted.");
      break;
  }
  runQueued();
}

void FtpSession::sendText(std::string text) {
  // std::function needs a copyable callable, so the text moves into a shared holder the lambda can
  // copy.
  auto shared = std::make_shared<std::string>(std::move(text));
  startTransfer([this, shared](base::UniqueFd socket) {
    transfer_ = FtpTransfer::sendText(loop_, std::move(socket), std::move(*shared),
                                      [this](FtpTransfer::Outcome o) { transferDone(o, "Transfer complete."); });
  });
}

// Serves an ABOR read mid-transfer, which expects 426 and then 226, through replyToAbor.
void FtpSession::abortTransfer(bool replyToAbor) {
  transfer_.reset();
  data_.reset();
  if (upload_) {
    discardUpload(*upload_);
    upload_.reset();
  }
  busy_ = false;
  reply(426, "Transfer aborted.");
  if (replyToAbor) reply(226, "Abort successful.");
}

void FtpSession::discardUpload(Upload& upload) {
  // A resumed file keeps what it received; a missing part file is not worth a warning.
  if (upload.resumed) return;
  if (::unlink(upload.partPath.c_str()) != 0 && errno != ENOENT) {
    log.warn("could not remove an unfinished upload: errno %d", errno);
  }
}

bool FtpSession::clientAbandoned() {
  // In stream mode the end of the data connection is the end of the file;
  // a client that went away or aborted ends it too. Its control connection
  // tells them apart: gone already, or an ABOR waiting.
  if (!peerClosed_ && !readControl()) peerClosed_ = true;
  if (peerClosed_) return true;
  for (size_t pos = 0; pos < in_.size();) {
    size_t end = in_.find('\n', pos);
    // With no '\n' the rest of in_ is taken, so an ABOR still without its line end counts too.
    std::string line = upper(withoutTelnet(in_.substr(pos, end == std::string::npos ? end : end - pos)));
    if (line.starts_with("ABOR")) return true;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  // An ABOR read while the upload settled waits in the queue.
  return std::any_of(queued_.begin(), queued_.end(),
                     [](const auto& line) { return line && upper(line->substr(0, 4)) == "ABOR"; });
}

void FtpSession::finishUpload(FtpTransfer::Outcome outcome) {
  // The written file is taken back before transfer_ is dropped so the commit can flush and name
  // it.
  base::UniqueFd file = transfer_ ? transfer_->takeFile() : base::UniqueFd();
  transfer_.reset();
  // A Completed stream end is downgraded to PeerFailed when the client has gone or sent ABOR,
  // since both also end the data connection.
  if (outcome == FtpTransfer::Outcome::Completed && clientAbandoned()) outcome = FtpTransfer::Outcome::PeerFailed;
  if (outcome != FtpTransfer::Outcome::Completed) {
    uploadFailed(outcome);
    return;
  }
  // The end of the data is the end of the file, unless the client turns
  // out to be gone. The 226 promises the file is stored: it is flushed and
  // has its own name before the reply goes, so a crash of either side after
  // it loses nothing, and the library sees it at once. Commands wait
  // meanwhile.
  commit_ = UploadCommit::start(
      loop_, std::move(file), upload_->resumed ? std::string() : upload_->partPath, upload_->finalPath, kUploadSettle,
      [this] { return !clientAbandoned(); }, [this](int error) { uploadCommitted(error); });
}

void FtpSession::uploadCommitted(int error) {
  commit_.reset();
  // ECANCELED is handled as the client gone, so the file goes down the failure path.
  if (error == ECANCELED) {
    uploadFailed(FtpTransfer::Outcome::PeerFailed);
    return;
  }
  // upload_ is cleared before any reply, so a close started by reply finds no upload left to
  // discard.
  std::unique_ptr<Upload> upload = std::move(upload_);
  busy_ = false;
  if (!error) {
    if (hooks_.filesChanged) hooks_.filesChanged();
    reply(226, "Transfer complete.");
  } else {
    log.warn("could not store an upload: %s", strerror(error));
    discardUpload(*upload);
    reply(451, "Local error; upload not stored.");
  }
  // A client whose control connection is gone gets no more reading, only the close.
  if (peerClosed_) {
    close();
    return;
  }
  // Commands that waited during the upload run now.
  takeLines();
}

void FtpSession::uploadFailed(FtpTransfer::Outcome outcome) {
  std::unique_ptr<Upload> upload = std::move(upload_);
  busy_ = false;
  discardUpload(*upload);  // a resumed file keeps what came, ready for the next resume
  reply(outcome == FtpTransfer::Outcome::LocalFailed ? 451 : 426, outcome == FtpTransfer::Outcome::LocalFailed
                                                                      ? "Local error; upload not stored."
                                                                      : "Connection closed; upload not stored.");
  if (peerClosed_) {
    close();
    return;
  }
  takeLines();
}

// ---- commands ----------------------------------------------------------------

void FtpSession::cmdUser(const std::string& argument) {
  // Any name and password: the service is open on the local network while
  // the user keeps its switch on.
  user_ = argument;
  // A new USER logs out until PASS follows.
  loggedIn_ = false;
  reply(331, "Any password will do.");
}

void FtpSession::cmdPass(const std::string&) {
  if (user_.empty()) {
    reply(503, "Login with USER first.");
    return;
  }
  // Any password is accepted, provided USER came first.
  loggedIn_ = true;
  reply(230, "Logged in.");
}

void FtpSession::cmdQuit(const std::string&) {
  reply(221, "Goodbye.");
  closeAfterReplies();
}

void FtpSession::cmdFeat(const std::string&) {
  // Feature lines start with a space and pass unchanged between the "211-" and "211 End" lines.
  reply(211,
        "Features:\n EPRT\n EPSV\n MDTM\n MLST type*;size*;modify*;perm*;\n PASV\n REST STREAM\n SIZE\n TVFS\n UTF8\n"
        "End");
}

void FtpSession::cmdSyst(const std::string&) { reply(215, "UNIX Type: L8"); }
void FtpSession::cmdNoop(const std::string&) { reply(200, "NOOP ok."); }
void FtpSession::cmdAllo(const std::string&) { reply(202, "No storage allocation necessary."); }

void FtpSession::cmdOpts(const std::string& argument) {
  const std::string option = upper(argument);
  if (option == "UTF8 ON" || option == "UTF8") {
    reply(200, "Always in UTF8 mode.");
  } else if (option.starts_with("MLST")) {
    reply(200, "MLST OPTS type;size;modify;perm;");
  } else {
    reply(501, "Option not understood.");
  }
}

void FtpSession::cmdStat(const std::string&) {
  reply(211, "Status:\n Logged in as " + user_ + "\n Current folder " + cwd_ + "\nEnd of status");
}

void FtpSession::cmdType(const std::string& argument) {
  const std::string type = upper(argument);
  // "L 8" is taken as binary, the same as I.
  if (type == "I" || type == "L 8") {
    reply(200, "Type set to I.");
  } else if (type == "A" || type == "A N") {
    // Files go as they are; ASCII line conversion is left out on purpose.
    reply(200, "Type set to A.");
  } else {
    reply(504, "Type not supported.");
  }
}

void FtpSession::cmdMode(const std::string& argument) {
  // Only stream mode is offered, which clientAbandoned relies on: the end of the data is the end
  // of the file.
  upper(argument) == "S" ? reply(200, "Mode set to S.") : reply(504, "Only stream mode.");
}

void FtpSession::cmdStru(const std::string& argument) {
  upper(argument) == "F" ? reply(200, "Structure set to F.") : reply(504, "Only file structure.");
}

void FtpSession::cmdPwd(const std::string&) { reply(257, pwdQuoted(cwd_) + " is the current folder."); }

void FtpSession::cmdCwd(const std::string& argument) {
  auto path = pathOf(argument);
  // cwd_ changes only when the path resolves to an existing folder.
  if (!path || !files_.folder(*path)) {
    reply(550, "No such folder.");
    return;
  }
  cwd_ = *path;
  reply(250, "Folder changed to " + cwd_ + ".");
}

// Goes through virtualPath as ".." does, so its handling of the root applies.
void FtpSession::cmdCdup(const std::string&) { cmdCwd(".."); }

void FtpSession::cmdMkd(const std::string& argument) {
  auto path = pathOf(argument);
  auto target = path ? files_.creatable(*path) : std::nullopt;
  if (!target) {
    reply(550, "Can't create that folder.");
    return;
  }
  // EEXIST gets its own reply; other failures share the generic one.
  if (::mkdir(target->real.c_str(), 0755) != 0) {
    reply(550, errno == EEXIST ? "That name exists." : "Can't create that folder.");
    return;
  }
  reply(257, pwdQuoted(*path) + " created.");
  if (hooks_.filesChanged) hooks_.filesChanged();
}

void FtpSession::cmdRmd(const std::string& argument) {
  auto path = pathOf(argument);
  auto entry = path ? files_.existing(*path, false) : std::nullopt;
  struct stat st {};
  // lstat does not follow links, so a link to a folder fails S_ISDIR and is not removed as a
  // folder.
  if (!entry || ::lstat(entry->real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !files_.mayRemove(*entry)) {
    reply(550, "Can't remove that folder.");
    return;
  }
  if (::rmdir(entry->real.c_str()) != 0) {
    reply(550, errno == ENOTEMPTY || errno == EEXIST ? "Folder not empty." : "Can't remove that folder.");
    return;
  }
  reply(250, "Folder removed.");
  if (hooks_.filesChanged) hooks_.filesChanged();
}

void FtpSession::listing(const std::string& argument, int form) {
  std::string target = argument;
  // For example, "LIST -la docs" becomes "docs", and "LIST -la" becomes an empty target.
  if (form != kMlsd) {
    // "LIST -la dir": options of ls are accepted and ignored.
    while (target.starts_with("-")) {
      const size_t space = target.find(' ');
      target = space == std::string::npos ? std::string() : target.substr(space + 1);
    }
  }
  auto found = find(target);
  if (!found) {
    reply(550, "No such file or folder.");
    return;
  }
  std::vector<FtpFileSystem::Entry> entries;
  // A folder lists its entries, and a file lists a line of its own, except that MLSD refuses files
  // with 501.
  if (found->facts.isDirectory) {
    entries = files_.list(found->entry);
  } else if (form == kMlsd) {
    reply(501, "Not a folder.");
    return;
  } else {
    entries.push_back(found->facts);
  }
  // Checked only after the target exists, so the 550 comes first.
  if (!needsData()) return;
  // One clock reading serves every line, so all lines are judged against the same moment.
  const time_t now = time(nullptr);
  std::string text;
  for (const auto& e : entries) {
    if (form == kList) text += FtpListing::listLine(e, now);
    if (form == kNlst) text += e.name;
    if (form == kMlsd) text += FtpListing::factsLine(e, e.name);
    text += "\r\n";
  }
  sendText(std::move(text));
}

void FtpSession::cmdList(const std::string& argument) { listing(argument, kList); }
void FtpSession::cmdNlst(const std::string& argument) { listing(argument, kNlst); }
void FtpSession::cmdMlsd(const std::string& argument) { listing(argument, kMlsd); }

void FtpSession::cmdMlst(const std::string& argument) {
  auto found = find(argument);
  if (!found) {
    reply(550, "No such file or folder.");
    return;
  }
  // Sent on the control connection; the facts line starts with a space, as multi-line replies
  // need.
  reply(250, "Listing " + found->path + "\n " + FtpListing::factsLine(found->facts, found->path) + "\nEnd");
}

void FtpSession::cmdSize(const std::string& argument) {
  auto found = find(argument);
  if (!found || found->facts.isDirectory) {
    reply(550, "No such file.");
    return;
  }
  reply(213, std::to_string(found->facts.size));
}

void FtpSession::cmdMdtm(const std::string& argument) {
  auto found = find(argument);
  if (!found) {
    reply(550, "No such file.");
    return;
  }
  reply(213, FtpListing::timeVal(found->facts.modified));
}

void FtpSession::cmdRetr(const std::string& argument) {
  auto found = find(argument);
  if (!found || found->facts.isDirectory) {
    reply(550, "No such file.");
    return;
  }
  // A restart point equal to the size is allowed and sends nothing: size 100 with REST 100 sends
  // an empty file, while REST 101 gets 554.
  if (restartAt_ > found->facts.size) {
    reply(554, "Restart point beyond the end of the file.");
    return;
  }
  // Shared because the lambda handed to startTransfer must be copyable and a UniqueFd is
  // move-only.
  auto file = std::make_shared<base::UniqueFd>(::open(found->entry.real.c_str(), O_RDONLY | O_CLOEXEC));
  if (!*file || ::lseek(file->get(), static_cast<off_t>(restartAt_), SEEK_SET) < 0) {
    reply(550, "Can't open that file.");
    return;
  }
  if (!needsData()) return;
  startTransfer([this, file](base::UniqueFd socket) {
    transfer_ = FtpTransfer::sendFile(loop_, std::move(socket), std::move(*file),
                                      [this](FtpTransfer::Outcome o) { transferDone(o, "Transfer complete."); });
  });
}

void FtpSession::cmdStor(const std::string& argument) { store(argument, false); }
void FtpSession::cmdAppe(const std::string& argument) { store(argument, true); }

void FtpSession::store(const std::string& argument, bool append) {
  auto path = pathOf(argument);
  auto target = path ? files_.creatable(*path) : std::nullopt;
  if (!target) {
    reply(553, "Can't store under that name.");
    return;
  }
  struct stat st {};
  // lstat so a link at the target fails S_ISREG and is refused with 553.
  const bool exists = ::lstat(target->real.c_str(), &st) == 0;
  if (exists) {
    auto entry = files_.existing(*path, false);
    if (!S_ISREG(st.st_mode) || !entry || !files_.mayRemove(*entry)) {
      reply(553, "Can't store under that name.");
      return;
    }
  }
  // STOR over an existing file without REST is not a resume: it writes a new part file, which
  // replaces the old one only at commit.
  const bool resume = exists && (append || restartAt_ > 0);
  // A REST with no file to continue is refused, but APPE to a missing name simply makes a new
  // file.
  if (!exists && restartAt_ > 0) {
    reply(554, "Nothing to resume.");
    return;
  }
  if (resume && restartAt_ > static_cast<uint64_t>(st.st_size)) {
    reply(554, "Restart point beyond the end of the file.");
    return;
  }
  if (!needsData()) return;

  auto upload = std::make_unique<Upload>();
  upload->finalPath = target->real;
  upload->resumed = resume;
  base::UniqueFd file;
  if (resume) {
    // O_NOFOLLOW refuses a link that appeared since the lstat.
    file = base::UniqueFd(::open(target->real.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file) {
      // APPE writes at the end. REST truncates first, so a 1000-byte file with REST 600 keeps
      // bytes 0 to 599, and writing starts at 600.
      const bool placed = append ? ::lseek(file.get(), 0, SEEK_END) >= 0
                                 : ::ftruncate(file.get(), static_cast<off_t>(restartAt_)) == 0 &&
                                       ::lseek(file.get(), static_cast<off_t>(restartAt_), SEEK_SET) >= 0;
      if (!placed) file = {};
    }
  } else {
    // A new file grows under a hidden name and takes its own when complete.
    upload->partPath =
        base::path::appendingPathComponent(base::path::deletingLastPathComponent(target->real), hiddenPartName());
    // O_EXCL makes the open fail rather than reuse a name that already exists.
    file = base::UniqueFd(::open(upload->partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  }
  if (!file) {
    log.warn("could not open an upload's part file: errno %d", errno);
    // For a new file this removes a part file left behind; a missing one passes quietly.
    discardUpload(*upload);
    // Drops the prepared data endpoint, so the next transfer needs a new PORT or PASV.
    data_.reset();
    reply(451, "Can't store that file now.");
    return;
  }
  upload_ = std::move(upload);
  auto shared = std::make_shared<base::UniqueFd>(std::move(file));
  startTransfer([this, shared](base::UniqueFd socket) {
    transfer_ = FtpTransfer::receive(loop_, std::move(socket), std::move(*shared),
                                     [this](FtpTransfer::Outcome o) { finishUpload(o); });
  });
}

void FtpSession::cmdRest(const std::string& argument) {
  uint64_t offset = 0;
  auto [p, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), offset);
  // from_chars rejects signs, spaces, trailing text and values beyond uint64_t: "12x" gets 501.
  if (ec != std::errc() || p != argument.data() + argument.size()) {
    reply(501, "Bad restart point.");
    return;
  }
  restartAt_ = offset;
  reply(350, "Restarting at " + std::to_string(offset) + ".");
}

void FtpSession::cmdDele(const std::string& argument) {
  auto path = pathOf(argument);
  auto entry = path ? files_.existing(*path, false) : std::nullopt;
  struct stat st {};
  // lstat makes a link to a folder deletable as a link, while a real folder is refused here and
  // left to RMD.
  if (!entry || ::lstat(entry->real.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || !files_.mayRemove(*entry)) {
    reply(550, "Can't delete that.");
    return;
  }
  if (::unlink(entry->real.c_str()) != 0) {
    reply(550, "Can't delete that.");
    return;
  }
  reply(250, "Deleted.");
  if (hooks_.filesChanged) hooks_.filesChanged();
}

void FtpSession::cmdRnfr(const std::string& argument) {
  auto path = pathOf(argument);
  auto entry = path ? files_.existing(*path, false) : std::nullopt;
  if (!entry || !files_.mayRemove(*entry)) {
    reply(550, "Can't rename that.");
    return;
  }
  // Holds for the next command only: dispatch clears it after every command except RNFR, RNTO
  // included.
  renameFrom_ = entry;
  reply(350, "Ready for RNTO.");
}

void FtpSession::cmdRnto(const std::string& argument) {
  if (!renameFrom_) {
    reply(503, "RNFR first.");
    return;
  }
  auto path = pathOf(argument);
  auto target = path ? files_.creatable(*path) : std::nullopt;
  if (!target) {
    reply(553, "Can't rename to that name.");
    return;
  }
  // Never replaces what is there.
  const bool moved = hooks_.moveEntry ? hooks_.moveEntry(renameFrom_->real, target->real)
                                      : base::FileManager::defaultManager().moveItem(renameFrom_->real, target->real);
  if (!moved) {
    reply(553, "Can't rename: the name exists or the move is not possible.");
    return;
  }
  reply(250, "Renamed.");
  if (hooks_.filesChanged) hooks_.filesChanged();
}

void FtpSession::activeMode(const std::optional<FtpHostPort>& target) {
  // nullopt means the parser rejected the argument.
  if (!target) {
    reply(501, "Bad address.");
    return;
  }
  // Active connections go only where mayConnectTo allows; the log line names the rule, the
  // client's own address and ports from 1024.
  if (!data_.mayConnectTo(*target)) {
    log.warn("data connection to %s:%u refused: only the client's own address, port 1024 or above",
             target->dotted().c_str(), target->port);
    reply(504, "Data connections go only to your own address and ports from 1024.");
    return;
  }
  data_.setActive(*target);
  reply(200, "Active mode set.");
}

void FtpSession::cmdPort(const std::string& argument) { activeMode(FtpHostPort::parsePort(argument)); }
void FtpSession::cmdLprt(const std::string& argument) { activeMode(FtpHostPort::parseLprt(argument)); }

void FtpSession::cmdEprt(const std::string& argument) {
  // The second character is EPRT's protocol field, so "|2|::1|5000|" is refused with 522.
  if (argument.size() > 2 && argument[1] == '2') {
    reply(522, "Network protocol not supported, use (1).");
    return;
  }
  activeMode(FtpHostPort::parseEprt(argument));
}

void FtpSession::cmdPasv(const std::string&) {
  // Listens on the local address the client reached, so the 227 carries an address that is known
  // to reach this host.
  auto hostPort = data_.listenPassive(local_.address);
  if (!hostPort) {
    reply(425, "Can't open a passive connection.");
    return;
  }
  // The address the client reached us on, never a guess.
  reply(227, "Entering Passive Mode (" + hostPort->pasvText() + ").");
}

void FtpSession::cmdEpsv(const std::string& argument) {
  const std::string option = upper(argument);
  // EPSV ALL is acknowledged, but nothing is stored for it.
  if (option == "ALL") {
    reply(200, "EPSV ALL ok.");
    return;
  }
  if (!option.empty() && option != "1") {
    reply(522, "Network protocol not supported, use (1).");
    return;
  }
  auto hostPort = data_.listenPassive(local_.address);
  if (!hostPort) {
    reply(425, "Can't open a passive connection.");
    return;
  }
  // The extended form gives the port only, and the client reuses the control connection's address.
  reply(229, "Entering Extended Passive Mode (|||" + std::to_string(hostPort->port) + "|).");
}

// Reached only when no transfer runs, since parseLines handles ABOR itself while a transfer is
// busy.
void FtpSession::cmdAbor(const std::string&) { reply(226, "No transfer to abort."); }

}  // namespace net
