/*
 * Drives libcurl's multi interface from the run loop. libcurl's socket callback tells which
 * descriptors to watch for which events, and its timer callback sets a timerfd that the loop also
 * watches. Every socket or timer event runs curl_multi_socket_action, then collects the finished
 * transfers and reports each one through HttpTransfer::finished. active_ maps easy handles to
 * their transfers, and its shared pointers keep each transfer alive while it is in flight.
 */
#include "platform/net/UrlSession.h"

#include <curl/curl.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"

namespace net {

namespace {

constexpr base::Logger kLog("net/url");

void initCurlOnce() {
  static std::once_flag once;
  // curl_global_init is not thread-safe, and call_once makes it run just once per process.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl copies each part's bytes: the request may go once this returns.
curl_mime* formFrom(CURL* easy, const std::vector<UrlRequest::FormPart>& parts) {
  curl_mime* form = curl_mime_init(easy);
  for (const auto& p : parts) {
    curl_mimepart* part = form ? curl_mime_addpart(form) : nullptr;
    if (!part || curl_mime_name(part, p.name.c_str()) != CURLE_OK ||
        curl_mime_data(part, p.data.data(), p.data.size()) != CURLE_OK ||
        (!p.fileName.empty() && curl_mime_filename(part, p.fileName.c_str()) != CURLE_OK) ||
        (!p.type.empty() && curl_mime_type(part, p.type.c_str()) != CURLE_OK)) {
      // If any part fails, the whole form is freed and null is returned, which makes start()
      // return nullptr.
      curl_mime_free(form);
      kLog.error("cannot build a form of %zu parts", parts.size());
      return nullptr;
    }
  }
  return form;
}

}  // namespace

UrlSession::UrlSession(base::RunLoop& loop) : loop_(loop) {
  initCurlOnce();
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &UrlSession::socketCallback);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &UrlSession::timerCallback);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  // libcurl's wake-up times are put into this descriptor, so a timeout arrives as a readable event
  // on the loop.
  timerFd_ = base::UniqueFd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (timerFd_.get() < 0) kLog.error("no timer descriptor for network time-outs");
  timerWatch_ = loop_.watchFd(timerFd_.get(), base::kFdReadable, [this](unsigned) { onTimer(); });
}

UrlSession::~UrlSession() {
  timerWatch_.cancel();
  // The socket watches go first, so no descriptor callback runs during teardown. Each transfer
  // still alive has session_ cleared.
  sockets_.clear();
  for (auto& [easy, transfer] : active_) {
    curl_multi_remove_handle(multi_, easy);
    transfer->session_ = nullptr;
  }
  active_.clear();
  curl_multi_cleanup(multi_);
}

UrlSession& UrlSession::forMainLoop() {
  static std::unique_ptr<UrlSession> session;
  static uint64_t boundTo = 0;
  const uint64_t generation = base::RunLoop::mainGeneration();
  // A new generation means the main loop was replaced, so the session is rebuilt for the new loop.
  if (!session || boundTo != generation) {
    // The old loop may be gone; a session's destructor never calls its loop.
    session.reset();
    session = std::make_unique<UrlSession>(*base::RunLoop::main());
    boundTo = generation;
  }
  return *session;
}

std::shared_ptr<HttpTransfer> UrlSession::start(const UrlRequest& request, HttpTransfer::Callbacks callbacks) {
  auto transfer = std::make_shared<HttpTransfer>(*this, std::move(callbacks));
  CURL* easy = curl_easy_init();
  if (!easy) return nullptr;
  transfer->easy_ = easy;
  // CURLOPT_POSTFIELDS does not copy the data, so the body is kept in the transfer, which outlives
  // the request.
  transfer->body_ = request.body;
  transfer->maxReplyBytes_ = request.maxReplyBytes;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFile.c_str());
  if (request.direct) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  // A reply announced longer than allowed is refused before its body comes.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<uint64_t>(request.maxReplyBytes, INT64_MAX)));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer_);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::headerCallback);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::writeCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  // The private pointer lets the easy handle lead back to its transfer; this file itself looks
  // transfers up in active_.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
  if (request.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (!request.form.empty()) {
    if (!(transfer->form_ = formFrom(easy, request.form))) return nullptr;
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer->form_);
  } else if (request.method != "GET" || !request.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body_.c_str());
    // Giving the size explicitly sends the body whole, NUL bytes included.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body_.size()));
  }
  for (const auto& h : request.headers) transfer->headerList_ = curl_slist_append(transfer->headerList_, h.c_str());
  if (transfer->headerList_) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList_);
  if (!request.username.empty()) {
    // libcurl picks Basic or Digest, whichever the server offers.
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(easy, CURLOPT_USERNAME, request.username.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
  }
  // A transfer that fails here never enters active_, and the caller gets nullptr.
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    kLog.error("cannot start a request to %s", redactedUrl(request.url).c_str());
    return nullptr;
  }
  // This reference keeps the transfer alive until collectFinished removes it.
  active_[easy] = transfer;
  return transfer;
}

int UrlSession::socketCallback(CURL*, int fd, int what, void* self, void*) {
  auto* session = static_cast<UrlSession*>(self);
  if (what == CURL_POLL_REMOVE) {
    session->sockets_.erase(fd);
    return 0;
  }
  unsigned events = 0;
  // CURL_POLL_INOUT sets both bits. An existing watch only has its events changed.
  if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= base::kFdReadable;
  if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= base::kFdWritable;
  auto it = session->sockets_.find(fd);
  if (it != session->sockets_.end()) {
    it->second.setEvents(events);
  } else {
    session->sockets_.emplace(
        fd, session->loop_.watchFd(fd, events, [session, fd](unsigned revents) { session->onSocket(fd, revents); }));
  }
  return 0;
}

int UrlSession::timerCallback(CURLM*, long timeoutMs, void* self) {
  auto* session = static_cast<UrlSession*>(self);
  itimerspec spec{};
  if (timeoutMs >= 0) {
    // A zero value would disarm the timer: "now" is one nanosecond.
    const long ns = timeoutMs == 0 ? 1 : (timeoutMs % 1000) * 1000000L;
    spec.it_value.tv_sec = timeoutMs / 1000;
    spec.it_value.tv_nsec = ns;
  }
  ::timerfd_settime(session->timerFd_.get(), 0, &spec, nullptr);
  return 0;
}

void UrlSession::onSocket(int fd, unsigned revents) {
  int mask = 0;
  if (revents & base::kFdReadable) mask |= CURL_CSELECT_IN;
  if (revents & base::kFdWritable) mask |= CURL_CSELECT_OUT;
  if (revents & (base::kFdError | base::kFdHangUp)) mask |= CURL_CSELECT_ERR;
  drive(fd, mask);
}

void UrlSession::onTimer() {
  uint64_t expirations = 0;
  // The read drains the expiration count so that the descriptor stops being readable. A spurious
  // wake fails with EAGAIN and does nothing.
  if (::read(timerFd_.get(), &expirations, sizeof expirations) < 0) return;
  drive(CURL_SOCKET_TIMEOUT, 0);
}

void UrlSession::drive(int fd, int eventMask) {
  int running = 0;
  curl_multi_socket_action(multi_, fd, eventMask, &running);
  collectFinished();
}

void UrlSession::collectFinished() {
  std::vector<std::pair<std::shared_ptr<HttpTransfer>, CURLcode>> done;
  int left = 0;
  // Results are collected before any callback runs, because callbacks may start or cancel
  // transfers and so change active_.
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    auto it = active_.find(msg->easy_handle);
    if (it != active_.end()) done.emplace_back(it->second, msg->data.result);
  }
  // Transfers cancelled from inside a callback leave here too.
  for (auto& [easy, transfer] : active_) {
    if (transfer->cancelled_) done.emplace_back(transfer, CURLE_ABORTED_BY_CALLBACK);
  }
  for (auto& [transfer, code] : done) {
    // A transfer that is both done and cancelled is listed twice, and the second entry is skipped
    // because it has already been removed.
    if (!active_.count(transfer->easy_)) continue;  // listed twice
    remove(*transfer);
    // A cancelled transfer is removed without a callback. The shared pointer in done keeps the
    // transfer alive while finished runs.
    if (!transfer->cancelled_) transfer->finished(code, transfer->errorBuffer_);
  }
}

void UrlSession::remove(HttpTransfer& transfer) {
  curl_multi_remove_handle(multi_, transfer.easy_);
  active_.erase(transfer.easy_);
}

}  // namespace net
