#pragma once

#include <map>
#include <memory>

#include "platform/base/FdWatch.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/HttpTransfer.h"

typedef void CURLM;

namespace base {
class RunLoop;
}

namespace net {

// libcurl's multi interface driven by one run loop: its sockets are the
// loop's descriptor watchers and its time-outs a timerfd watched the same
// way, so transfers progress whenever the loop turns (also a loop on the
// virtual clock, since network time-outs are real time). Loop thread only.
class UrlSession {
 public:
  explicit UrlSession(base::RunLoop& loop);
  ~UrlSession();
  UrlSession(const UrlSession&) = delete;
  UrlSession& operator=(const UrlSession&) = delete;

  // The session of the main loop, made on first use (and made again when
  // another loop has become the main one).
  static UrlSession& forMainLoop();

  // Starts the request; nullptr (logged) when it cannot be started.
  std::shared_ptr<HttpTransfer> start(const UrlRequest& request, HttpTransfer::Callbacks callbacks);

  size_t activeCount() const { return active_.size(); }

 private:
  friend class HttpTransfer;
  static int socketCallback(CURL* easy, int fd, int what, void* self, void* socketData);
  static int timerCallback(CURLM* multi, long timeoutMs, void* self);
  void onSocket(int fd, unsigned revents);
  void onTimer();
  void drive(int fd, int eventMask);
  void collectFinished();
  void remove(HttpTransfer& transfer);

  base::RunLoop& loop_;
  CURLM* multi_ = nullptr;
  base::UniqueFd timerFd_;
  base::FdWatch timerWatch_;
  std::map<int, base::FdWatch> sockets_;
  std::map<CURL*, std::shared_ptr<HttpTransfer>> active_;
};

}  // namespace net
