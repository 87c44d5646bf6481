/*
 * Wraps one libcurl easy transfer for a UrlSession. The header and write callbacks pass each final
 * status and each body piece to the caller's callbacks, count the received bytes against
 * maxReplyBytes_, and stop the transfer once it is cancelled. finished() then turns libcurl's
 * result into onFinish or onFail. While a callback runs, inCallback_ keeps cancel() from taking
 * the handle out of the session. Two helpers build the "too large" error text and an address
 * without its user name and password.
 */
#include "platform/net/HttpTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/net/UrlSession.h"

namespace net {

HttpTransfer::HttpTransfer(UrlSession& session, Callbacks callbacks)
    : session_(&session), callbacks_(std::move(callbacks)) {}

HttpTransfer::~HttpTransfer() {
  if (easy_) curl_easy_cleanup(easy_);
  curl_slist_free_all(headerList_);
  curl_mime_free(form_);  // after the handle that used it
}

void HttpTransfer::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  // Inside one of libcurl's callbacks the handle cannot leave the multi
  // handle yet; the session takes it out when its call returns.
  if (session_ && session_->active_.count(easy_) && !inCallback_) session_->remove(*this);
}

size_t HttpTransfer::headerCallback(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  const size_t bytes = size * count;
  // Returning anything other than bytes makes libcurl abort the transfer, so a cancelled transfer
  // stops at its next piece.
  if (t->cancelled_) return 0;
  // The blank line ends one response's headers.
  const std::string_view line(data, bytes);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(t->easy_, CURLINFO_RESPONSE_CODE, &status);
    // received_ restarts here, so only the body of the final response counts toward the limit.
    if (status >= 200 || status == 0) {  // 1xx interim answers are not responses
      t->status_ = status;
      t->received_ = 0;
      if (t->callbacks_.onResponse) {
        t->inCallback_ = true;
        t->callbacks_.onResponse(status);
        t->inCallback_ = false;
      }
    }
  }
  return t->cancelled_ ? 0 : bytes;
}

size_t HttpTransfer::writeCallback(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  const size_t bytes = size * count;
  if (t->cancelled_) return 0;
  // This compares against the room left, so the sum never overflows. For example, with a limit of
  // 1000 and 900 already received, a 200-byte piece exceeds the 100 left and fails.
  if (bytes > t->maxReplyBytes_ - std::min(t->received_, t->maxReplyBytes_)) {
    t->tooLarge_ = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  t->received_ += bytes;
  if (t->callbacks_.onData) {
    t->inCallback_ = true;
    t->callbacks_.onData(std::string_view(data, bytes));
    t->inCallback_ = false;
  }
  return t->cancelled_ ? 0 : bytes;
}

void HttpTransfer::finished(int curlCode, const char* errorText) {
  if (curlCode == CURLE_OK) {
    if (callbacks_.onFinish) callbacks_.onFinish();
    return;
  }
  // libcurl's detailed error text is preferred; the generic text for the code is the fallback.
  std::string error = errorText && *errorText ? errorText : curl_easy_strerror(static_cast<CURLcode>(curlCode));
  if (tooLarge_ || curlCode == CURLE_FILESIZE_EXCEEDED) error = replyTooLargeError(maxReplyBytes_);
  if (callbacks_.onFail) callbacks_.onFail(error);
}

std::string replyTooLargeError(uint64_t limit) {
  // A limit of 8 << 20 reads "8 MiB"; a limit of 1000 reads "1000 bytes".
  const std::string size =
      limit % (1u << 20) == 0 ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit) + " bytes";
  return "the reply is larger than " + size;
}

std::string redactedUrl(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  // CURLU_NON_SUPPORT_SCHEME lets addresses of any scheme through; only the credentials are
  // cleared afterwards.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return "(unreadable address)";
  curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
  char* out = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) return "(unreadable address)";
  std::string text(out);
  curl_free(out);
  return text;
}

}  // namespace net
