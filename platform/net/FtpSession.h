#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/FdWatch.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/FtpCommandTable.h"
#include "platform/net/FtpDataChannel.h"
#include "platform/net/FtpFileSystem.h"
#include "platform/net/FtpHostPort.h"
#include "platform/net/FtpTransfer.h"
#include "platform/net/UploadCommit.h"

namespace net {

// One FTP client's control connection (RFC 959, with RFC 2389 FEAT/OPTS,
// RFC 2428 EPRT/EPSV and RFC 3659 MLST/MLSD/SIZE/MDTM/REST): its login, its
// current virtual folder and at most one transfer at a time. Commands that
// arrive during a transfer wait for it, except ABOR. Lives on the server's
// run loop.
class FtpSession {
 public:
  struct Hooks {
    std::function<void()> filesChanged;      // after STOR/APPE, DELE, RMD, MKD, RNTO
    std::function<void(FtpSession*)> ended;  // the session is over; the owner may destroy it later
    // RNTO's move, never over an existing entry; a plain move when unset.
    std::function<bool(const std::string& from, const std::string& to)> moveEntry;
  };

  // A session with no command for `idleLimit` (and no transfer running) is closed.
  FtpSession(base::RunLoop& loop, base::UniqueFd control, FtpHostPort peer, FtpHostPort local,
             const FtpFileSystem& files, const FtpCommandTable& commands, Hooks hooks,
             std::chrono::milliseconds idleLimit);
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // Greets the client and starts reading commands.
  void start();
  // Ends the session at once (server stop): an upload under way is dropped.
  void close();
  // The client's address, in host order.
  uint32_t peerAddress() const { return peer_.address; }

 private:
  using Handler = void (FtpSession::*)(const std::string& argument);
  struct Upload;

  void onControl(unsigned events);
  void armIdleTimer();
  bool readControl();  // false when the client has gone
  bool wantsInput() const;
  void parseLines();
  void takeLines();
  void runQueued();
  void dispatch(const std::string& line);
  void reply(int code, const std::string& text);
  void flush();
  void watchControl();
  void closeAfterReplies();

  // An existing file or folder the client named, with its facts.
  struct Found {
    std::string path;  // virtual
    FtpFileSystem::Resolved entry;
    FtpFileSystem::Entry facts;
  };
  std::optional<std::string> pathOf(const std::string& argument);
  std::optional<Found> find(const std::string& argument);
  bool needsData();
  void startTransfer(std::function<void(base::UniqueFd socket)> begin);
  void transferDone(FtpTransfer::Outcome outcome, const std::string& what);
  void sendText(std::string text);
  void abortTransfer(bool replyToAbor);
  void finishUpload(FtpTransfer::Outcome outcome);
  void uploadFailed(FtpTransfer::Outcome outcome);
  void uploadCommitted(int error);
  void discardUpload(Upload& upload);
  bool clientAbandoned();

  void cmdUser(const std::string&);
  void cmdPass(const std::string&);
  void cmdQuit(const std::string&);
  void cmdFeat(const std::string&);
  void cmdSyst(const std::string&);
  void cmdNoop(const std::string&);
  void cmdOpts(const std::string&);
  void cmdStat(const std::string&);
  void cmdType(const std::string&);
  void cmdMode(const std::string&);
  void cmdStru(const std::string&);
  void cmdAllo(const std::string&);
  void cmdPwd(const std::string&);
  void cmdCwd(const std::string&);
  void cmdCdup(const std::string&);
  void cmdMkd(const std::string&);
  void cmdRmd(const std::string&);
  void cmdList(const std::string&);
  void cmdNlst(const std::string&);
  void cmdMlsd(const std::string&);
  void cmdMlst(const std::string&);
  void cmdSize(const std::string&);
  void cmdMdtm(const std::string&);
  void cmdRetr(const std::string&);
  void cmdStor(const std::string&);
  void cmdAppe(const std::string&);
  void cmdRest(const std::string&);
  void cmdDele(const std::string&);
  void cmdRnfr(const std::string&);
  void cmdRnto(const std::string&);
  void cmdPort(const std::string&);
  void cmdLprt(const std::string&);
  void cmdEprt(const std::string&);
  void cmdPasv(const std::string&);
  void cmdEpsv(const std::string&);
  void cmdAbor(const std::string&);

  void listing(const std::string& argument, int form);
  void store(const std::string& argument, bool append);
  void activeMode(const std::optional<FtpHostPort>& target);
  static Handler handlerFor(const std::string& word);

  base::RunLoop& loop_;
  base::UniqueFd control_;
  const FtpHostPort peer_;
  const FtpHostPort local_;
  const FtpFileSystem& files_;
  const FtpCommandTable& commands_;
  Hooks hooks_;
  base::FdWatch controlWatch_;
  FtpDataChannel data_;

  // A client that sends without reading the replies is read no further
  // while they pile up, so every buffer below stays bounded.
  std::string in_;             // received, not yet taken as lines
  bool droppingLine_ = false;  // the rest of an over-long line is skipped up to its end
  // Whole lines waiting for a transfer, or for the replies to drain;
  // nullopt stands for an over-long line, refused in its turn.
  std::deque<std::optional<std::string>> queued_;
  std::string out_;      // replies not yet written
  int dispatching_ = 0;  // commands are running: replies are written once they are done
  bool peerClosed_ = false;
  bool closing_ = false;  // close once out_ is written
  bool ended_ = false;

  std::string user_;
  bool loggedIn_ = false;
  std::string cwd_ = "/";
  uint64_t restartAt_ = 0;
  std::optional<FtpFileSystem::Resolved> renameFrom_;

  bool busy_ = false;  // a transfer command waits for its connection or runs
  std::unique_ptr<FtpTransfer> transfer_;
  std::unique_ptr<Upload> upload_;
  std::unique_ptr<UploadCommit> commit_;  // the upload's data are all in: flushing and naming it
  const std::chrono::milliseconds idleLimit_;
  std::shared_ptr<base::Timer> idleTimer_;
};

}  // namespace net
