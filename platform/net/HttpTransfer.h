#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef void CURL;
struct curl_slist;
struct curl_mime;

namespace net {

class UrlSession;

// What one HTTP(S) request sends. Certificates are always verified and only
// http and https are allowed; there is no switch to turn either off.
struct UrlRequest {
  std::string url;  // must not carry a user name or password
  std::string method = "GET";
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  // One field of a multipart/form-data body; a file when it has a file name.
  struct FormPart {
    std::string name;
    std::string data;
    std::string fileName;
    std::string type;  // e.g. "image/png"; empty: libcurl's choice
  };
  // When given, the body sent (as a POST) instead of `body`.
  std::vector<FormPart> form;
  // The longest wait for a connection. Idle gaps during a transfer are the
  // caller's own watchdog's business.
  std::chrono::milliseconds connectTimeout{15000};
  // Given through libcurl's options (Basic or Digest, as the server asks),
  // never written into the address. Empty user: no authentication.
  std::string username;
  std::string password;
  // Tests point this at their own authority; empty: the system's.
  std::string caFile;
  // Devices on the local network are reached straight, never through a
  // proxy the environment names (it could not reach them, or would see them).
  bool direct = false;
  // The most body bytes one response may bring: a longer one (announced or
  // sent) ends the transfer with an error saying so, so a server cannot
  // fill the memory. Listings and service answers are far smaller.
  uint64_t maxReplyBytes = 16u << 20;
};

// One request in flight on a UrlSession. The callbacks run on the session's
// run loop, never inside UrlSession::start() and never after cancel().
class HttpTransfer {
 public:
  struct Callbacks {
    // A response's headers are complete (with authentication several
    // responses may come, each announced here).
    std::function<void(long status)> onResponse;
    std::function<void(std::string_view bytes)> onData;
    std::function<void()> onFinish;
    std::function<void(const std::string& error)> onFail;
  };

  HttpTransfer(UrlSession& session, Callbacks callbacks);
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Stops the transfer; no callback runs afterwards. Safe from inside a callback.
  void cancel();
  bool cancelled() const { return cancelled_; }
  // The status of the last response, 0 before one came.
  long status() const { return status_; }

 private:
  friend class UrlSession;
  static size_t headerCallback(char* data, size_t size, size_t count, void* self);
  static size_t writeCallback(char* data, size_t size, size_t count, void* self);
  void finished(int curlCode, const char* errorText);

  UrlSession* session_;
  Callbacks callbacks_;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_mime* form_ = nullptr;
  std::string body_;
  uint64_t maxReplyBytes_ = 0;
  uint64_t received_ = 0;  // body bytes of the current response
  bool tooLarge_ = false;
  char errorBuffer_[256] = {};
  long status_ = 0;
  bool cancelled_ = false;
  bool inCallback_ = false;  // inside one of libcurl's callbacks
};

// The error a transfer ends with when a response is longer than `limit`.
std::string replyTooLargeError(uint64_t limit);

// The address with any user name and password taken out, for logs.
std::string redactedUrl(const std::string& url);

}  // namespace net
