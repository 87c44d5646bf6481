#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/FdWatch.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/FtpCommandTable.h"
#include "platform/net/FtpFileSystem.h"

namespace net {

class FtpAccessRules;
class FtpServerDelegate;
class FtpSession;

// An FTP server over one folder, presented to clients as "/". It listens
// as soon as it is made and runs on the run loop it was made on; every
// client gets a session of its own. Anyone on the network may log in: the
// user switches the service on and off.
class FtpServer {
 public:
  struct Options {
    uint16_t port = 2121;  // 0: the system chooses (tests)
    std::string root;
    std::string bindAddress = "0.0.0.0";
    const FtpAccessRules* rules = nullptr;        // must outlive the server
    FtpServerDelegate* notify = nullptr;          // not retained
    std::optional<std::string> commandTablePath;  // default: the bundle's ftp_commands.plist
    size_t maxSessions = 32;
    // One address may not take every place: others are still greeted.
    size_t maxSessionsPerAddress = 8;
    std::chrono::milliseconds idleLimit = std::chrono::minutes(10);
  };

  // Listening at once, or nullptr and the reason in `error` (port taken,
  // root missing, no command table). Call on the loop's thread.
  static std::unique_ptr<FtpServer> start(base::RunLoop& loop, Options options, std::string* error = nullptr);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  // Stops listening and ends every session (an upload under way is dropped).
  void stop();
  uint16_t port() const { return port_; }
  size_t sessionCount() const { return sessions_.size(); }

 private:
  FtpServer(base::RunLoop& loop, Options options, FtpCommandTable commands);
  bool listen(std::string* error);
  void onAcceptable();
  // Refuses a connection with a reply, without waiting for the client.
  static void turnAway(int fd, const char* why);
  size_t sessionsFrom(uint32_t address) const;
  void pauseAccepting();
  void sessionEnded(FtpSession* session);

  base::RunLoop& loop_;
  Options options_;
  FtpCommandTable commands_;
  FtpFileSystem files_;
  base::UniqueFd listener_;
  base::FdWatch watch_;
  std::shared_ptr<base::Timer> acceptPause_;  // accepting waits for descriptors to be freed
  bool starved_ = false;                      // said so once, until a client is accepted again
  uint16_t port_ = 0;
  std::map<FtpSession*, std::unique_ptr<FtpSession>> sessions_;
};

}  // namespace net
