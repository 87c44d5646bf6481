/*
 * Runs the FTP control listener. start loads the command table, checks the served folder and
 * listens, then clears leftover part files. Each readable event accepts up to kAcceptsPerTurn
 * clients. Clients over the total or per-address limit get a 421 line; the rest each get an
 * FtpSession that shares files_ and commands_ and reports back through hooks. sessions_ owns each
 * live session, keyed by its raw pointer. sessionEnded moves an ending session out for the loop to
 * destroy later, and stop closes all. Running out of descriptors pauses accepting on a timer.
 */
#include "platform/net/FtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <cstring>

#include "platform/base/Logger.h"
#include "platform/net/FtpServerDelegate.h"
#include "platform/net/FtpSession.h"

namespace net {

namespace {

constexpr base::Logger log("net/ftp");
// Room for a crowd of connections, which are accepted and turned away
// quickly, so that a newcomer's connection is not dropped meanwhile.
constexpr int kBacklog = SOMAXCONN;
constexpr int kAcceptsPerTurn = 64;  // a crowd of connections must not hold the loop
// Out of descriptors, the listener stays readable: accepting waits this
// long before it tries again, rather than spin.
constexpr auto kAcceptPause = std::chrono::milliseconds(200);

// ".ftp-" + 16 hex digits + ".part": the hidden name a new upload grows under.
bool isPartName(const std::string& name) {
  // 26 is 5 + 16 + 5 characters; the hex digits sit at positions 5 to 20.
  if (name.size() != 26 || !name.starts_with(".ftp-") || !name.ends_with(".part")) return false;
  return std::all_of(name.begin() + 5, name.begin() + 21,
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Uploads cut off by an earlier run's end (a crash, a power cut) leave
// their hidden part files; nobody can finish them, so they go.
void removeStaleParts(const std::string& root) {
  std::error_code ec;
  // The error_code overloads never throw; any error ends the walk, leaving later part files in
  // place.
  for (auto it = std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped even when named like a part file.
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && isPartName(it->path().filename().string())) {
      log.info("removing an unfinished upload left by an earlier run: %s", it->path().c_str());
      std::filesystem::remove(it->path(), ec);
    }
  }
}

}  // namespace

std::unique_ptr<FtpServer> FtpServer::start(base::RunLoop& loop, Options options, std::string* error) {
  std::string why;
  std::optional<FtpCommandTable> commands =
      options.commandTablePath ? FtpCommandTable::load(*options.commandTablePath, &why) : FtpCommandTable::fromBundle();
  if (!commands) {
    if (error) *error = "ftp_commands.plist missing" + (why.empty() ? std::string() : ": " + why);
    return nullptr;
  }
  std::unique_ptr<FtpServer> server(new FtpServer(loop, std::move(options), std::move(*commands)));
  // Returning here destroys the server before it ever listens.
  if (!server->files_.valid()) {
    if (error) *error = "the folder to serve does not exist: " + server->options_.root;
    return nullptr;
  }
  if (!server->listen(error)) return nullptr;
  // Runs only after listening succeeded, so a failed start removes nothing.
  removeStaleParts(server->options_.root);
  return server;
}

FtpServer::FtpServer(base::RunLoop& loop, Options options, FtpCommandTable commands)
    : loop_(loop),
      options_(std::move(options)),
      commands_(std::move(commands)),
      files_(options_.root, options_.rules) {}

FtpServer::~FtpServer() { stop(); }

bool FtpServer::listen(std::string* error) {
  base::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  int on = 1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(options_.port);
  // SO_REUSEADDR lets a restart bind while old connections linger in TIME_WAIT; bindAddress must
  // be dotted IPv4.
  if (!fd || setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      inet_pton(AF_INET, options_.bindAddress.c_str(), &addr.sin_addr) != 1 ||
      bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), kBacklog) != 0) {
    // errno is saved before strerror and the logger run.
    const int e = errno;
    if (error) *error = std::string("can't listen on port ") + std::to_string(options_.port) + ": " + strerror(e);
    log.warn("FTP server can't listen on %s:%u: %s", options_.bindAddress.c_str(), options_.port, strerror(e));
    return false;
  }
  socklen_t len = sizeof addr;
  // The real port is read back, so a configured port 0 reports the system's choice in port_.
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listener_ = std::move(fd);
  watch_ = loop_.watchFd(listener_.get(), base::kFdReadable, [this](unsigned) { onAcceptable(); });
  log.info("FTP server on port %u serving %s", port_, options_.root.c_str());
  return true;
}

void FtpServer::stop() {
  if (acceptPause_) acceptPause_->invalidate();
  watch_.cancel();
  listener_ = {};
  // Ending a session calls back into sessionEnded, which only posts.
  auto sessions = std::move(sessions_);
  for (auto& [raw, session] : sessions) session->close();
  sessions.clear();
}

void FtpServer::onAcceptable() {
  for (int turn = 0; listener_ && turn < kAcceptsPerTurn; ++turn) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    base::UniqueFd fd(accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      const int error = errno;
      // These errors concern one connection only, so the next one is tried.
      if (error == ECONNABORTED || error == EINTR || error == EPROTO) continue;
      // Running out of descriptors or memory pauses accepting; any other error, such as EAGAIN,
      // ends this turn.
      if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) pauseAccepting();
      return;
    }
    // A successful accept clears starved_, so the next shortage is logged again.
    starved_ = false;
    sockaddr_storage local{};
    socklen_t localLen = sizeof local;
    getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &localLen);
    auto peerAddress = FtpHostPort::fromSockaddr(peer);
    auto localAddress = FtpHostPort::fromSockaddr(local);
    // Peers that are not IPv4 are closed without a reply.
    if (!peerAddress || !localAddress) continue;
    // On continue the turned-away socket is closed by its UniqueFd.
    if (sessions_.size() >= options_.maxSessions) {
      turnAway(fd.get(), "421 Too many connections.\r\n");
      continue;
    }
    if (sessionsFrom(peerAddress->address) >= options_.maxSessionsPerAddress) {
      turnAway(fd.get(), "421 Too many connections from your address.\r\n");
      continue;
    }
    FtpSession::Hooks hooks;
    hooks.filesChanged = [this] {
      if (options_.notify) options_.notify->didReceiveFileListChanged();
    };
    hooks.ended = [this](FtpSession* session) { sessionEnded(session); };
    if (options_.notify)
      hooks.moveEntry = [this](const std::string& from, const std::string& to) {
        return options_.notify->moveEntry(from, to);
      };
    auto session = std::make_unique<FtpSession>(loop_, std::move(fd), *peerAddress, *localAddress, files_, commands_,
                                                std::move(hooks), options_.idleLimit);
    FtpSession* raw = session.get();
    // Keyed by raw pointer so sessionEnded can find the entry from the pointer it receives.
    sessions_.emplace(raw, std::move(session));
    // Started only after insertion, so an end reported during start still finds its entry.
    raw->start();
  }
}

void FtpServer::turnAway(int fd, const char* why) {
  // MSG_DONTWAIT never blocks the loop and MSG_NOSIGNAL avoids SIGPIPE on a closed peer; the reply
  // is best effort.
  [[maybe_unused]] ssize_t n = send(fd, why, strlen(why), MSG_NOSIGNAL | MSG_DONTWAIT);
}

size_t FtpServer::sessionsFrom(uint32_t address) const {
  // A linear count over all sessions, run for each accepted connection.
  return static_cast<size_t>(std::count_if(sessions_.begin(), sessions_.end(), [address](const auto& entry) {
    return entry.first->peerAddress() == address;
  }));
}

void FtpServer::pauseAccepting() {
  // Only one pause runs at a time.
  if (acceptPause_ && acceptPause_->isValid()) return;
  if (!starved_)
    log.warn("no descriptor free for a new FTP client; trying again every %lld ms",
             static_cast<long long>(kAcceptPause.count()));
  starved_ = true;
  // Clearing the events stops the still-readable listener from waking the loop; the timer restores
  // them and retries.
  watch_.setEvents(0);
  acceptPause_ = loop_.scheduleTimer(std::chrono::duration_cast<base::RunLoop::Duration>(kAcceptPause), false,
                                     [this](base::Timer&) {
                                       watch_.setEvents(base::kFdReadable);
                                       onAcceptable();
                                     });
}

void FtpServer::sessionEnded(FtpSession* session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;  // stop() is ending it
  // The session may be deep in its own callback: it is destroyed later.
  std::shared_ptr<FtpSession> dying(std::move(it->second));
  sessions_.erase(it);
  loop_.post([dying] {});
}

}  // namespace net
