/*
 * Accepts event notification connections on a nonblocking IPv4 listening socket bound to every
 * interface on a kernel-chosen port, and answers each with the status the caller's handler
 * returns. Each serve() call takes waiting connections one by one. For each, readRequest parses
 * the request line, lower-cased headers and a Content-Length body, all under one deadline and size
 * caps. A request that cannot be read whole is answered 400 without reaching the handler. Every
 * reply has an empty body and says Connection: close.
 */
#include "platform/upnp/EventReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include "platform/base/Logger.h"

namespace upnp {

namespace {

constexpr base::Logger kLog("upnp/gena");
constexpr size_t kMaxHead = 8 * 1024;
constexpr size_t kMaxBody = 64 * 1024;
// A peer that trickles its request holds up the control point's thread for
// at most this long.
constexpr auto kReadTime = std::chrono::milliseconds(2000);

std::string trimmed(std::string text) {
  const auto begin = text.find_first_not_of(" \t\r");
  const auto end = text.find_last_not_of(" \t\r");
  return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// Reads until `done` holds of what came in, the peer closes, the cap or the time runs out.
bool readUntil(int fd, std::string& in, size_t cap, std::chrono::steady_clock::time_point end,
               const std::function<bool(const std::string&)>& done) {
  char buffer[4096];
  while (!done(in)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // A timeout (poll returns 0) and a poll error both end the read as a failure, as does a closed
    // peer below.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    in.append(buffer, static_cast<size_t>(got));
    if (in.size() > cap) return false;
  }
  return true;
}

std::optional<EventReceiver::Request> readRequest(int fd) {
  const auto end = std::chrono::steady_clock::now() + kReadTime;
  std::string in;
  // The first reads may already hold part of the body, so their cap is head plus body; the head
  // alone is held to kMaxHead just below.
  if (!readUntil(fd, in, kMaxHead + kMaxBody, end,
                 [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }))
    return std::nullopt;
  const size_t headEnd = in.find("\r\n\r\n");
  if (headEnd > kMaxHead) return std::nullopt;
  EventReceiver::Request request;
  size_t line = 0;
  // The last header line's CRLF is the start of the blank-line marker, so each find here succeeds
  // before the loop reaches headEnd.
  for (bool first = true; line < headEnd; first = false) {
    size_t next = in.find("\r\n", line);
    const std::string text = in.substr(line, next - line);
    line = next + 2;
    if (first) {
      const auto space = text.find(' ');
      if (space == std::string::npos) return std::nullopt;
      request.method = text.substr(0, space);
      // For "NOTIFY /evt/3 HTTP/1.1" the path is "/evt/3"; with no second space, the rest of the
      // line becomes the path.
      request.path = text.substr(space + 1, text.find(' ', space + 1) - space - 1);
      continue;
    }
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string name = text.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // A repeated header keeps its last value.
    request.headers[name] = trimmed(text.substr(colon + 1));
  }
  if (!request.header("transfer-encoding").empty()) return std::nullopt;  // notifications carry a length
  size_t length = 0;
  try {
    const std::string text = request.header("content-length");
    // stoul reads "-1" as the largest unsigned value, which the kMaxBody check then refuses;
    // non-numbers throw and are refused here.
    length = text.empty() ? 0 : std::stoul(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (length > kMaxBody) return std::nullopt;
  // E.g. headEnd 120 and a length of 300 need 424 bytes in all; any bytes past that are not taken
  // into the body.
  const size_t total = headEnd + 4 + length;
  if (!readUntil(fd, in, total, end, [total](const std::string& s) { return s.size() >= total; })) return std::nullopt;
  request.body = in.substr(headEnd + 4, length);
  return request;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 412:
      return "Precondition Failed";
    default:
      return "Error";
  }
}

}  // namespace

// The zeroed port asks the kernel to pick one; getsockname reads it back into local.
EventReceiver::EventReceiver() : listenFd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof local;
  if (!listenFd_ || ::bind(listenFd_.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(listenFd_.get(), 16) != 0 ||
      ::getsockname(listenFd_.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    kLog.error("no event receiver: events will not arrive");
    // After a failure fd() reports the empty descriptor and port() stays 0.
    listenFd_ = base::UniqueFd();
    return;
  }
  port_ = ntohs(local.sin_port);
}

void EventReceiver::serve(const Handler& handle) {
  // At most 16 connections per call, the same as the listen backlog; any others wait for the next
  // poll.
  for (int i = 0; i < 16; ++i) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    base::UniqueFd connection(::accept4(listenFd_.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
    // The listener is nonblocking, so accept4 fails once no connection waits, ending the call.
    if (!connection) return;
    int status = 400;
    if (auto request = readRequest(connection.get())) {
      char address[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
      request->from = address;
      status = handle(*request);
    }
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE.
    if (::send(connection.get(), reply.data(), reply.size(), MSG_NOSIGNAL) < 0) kLog.debug("event answer not sent");
  }
}

}  // namespace upnp
