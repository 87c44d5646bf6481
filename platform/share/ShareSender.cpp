#include "platform/share/ShareSender.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/base/Logger.h"
#include "platform/base/UrlText.h"

namespace share {

namespace {

const base::Logger logger("share/send");

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
  void operator()(curl_mime* m) const { curl_mime_free(m); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t keepBody(char* data, size_t size, size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  const size_t n = size * count;
  if (body->size() < 512) body->append(data, std::min(n, 512 - body->size()));  // enough for an error text
  return n;
}

void addPart(curl_mime* mime, const char* name, const std::string& value) {
  curl_mimepart* part = curl_mime_addpart(mime);
  curl_mime_name(part, name);
  curl_mime_data(part, value.data(), value.size());
}

ShareSender::Result fail(int code, std::string description) {
  return {ResponseState::Fail, ShareError{code, std::move(description)}};
}

}  // namespace

std::string ShareSender::endpointProblem(const std::string& endpoint) {
  if (endpoint.empty()) return "no endpoint is configured";
  initCurlOnce();
  CurlPtr<CURLU> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, endpoint.c_str(), 0) != CURLUE_OK)
    return "the endpoint is not an address";
  CurlText scheme, host, user;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK)
    return "the endpoint is not an address";
  if (curl_url_get(url.get(), CURLUPART_USER, &user.text, 0) == CURLUE_OK) return "the endpoint carries a user name";
  const std::string s = scheme.text, h = host.text;
  if (s == "https") return "";
  const bool loopback = h == "127.0.0.1" || h == "localhost" || h == "[::1]";
  if (s == "http" && loopback) return "";
  return s == "http" ? "credentials are never sent without TLS" : "the endpoint's scheme is not https";
}

ShareSender::Result ShareSender::send(const ShareService& service, const ShareContent& content) {
  if (!service.hasCredentials())
    return fail(kNoCredentials, "no credentials for " + service.title + ": set \"" + service.key + "key\", \"" +
                                    service.key + "secret\" and \"" + service.key + "token\" in the settings");
  if (const std::string problem = endpointProblem(service.endpoint); !problem.empty())
    return fail(kBadEndpoint, service.title + ": " + problem);
  initCurlOnce();
  CurlPtr<CURL> curl(curl_easy_init());
  CurlPtr<curl_mime> mime(curl ? curl_mime_init(curl.get()) : nullptr);
  if (!curl || !mime) return fail(kNetworkError, "cannot set up the connection");
  addPart(mime.get(), "status", content.content.empty() ? content.defaultContent : content.content);
  addPart(mime.get(), "title", content.title);
  addPart(mime.get(), "url", content.url);
  addPart(mime.get(), "description", content.description);
  if (!content.imagePng.empty()) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, "pic");
    curl_mime_filename(part, "picture.png");
    curl_mime_type(part, "image/png");
    curl_mime_data(part, reinterpret_cast<const char*>(content.imagePng.data()), content.imagePng.size());
  }
  CurlPtr<curl_slist> headers(curl_slist_append(nullptr, ("Authorization: Bearer " + service.accessToken).c_str()));
  headers.reset(curl_slist_append(headers.release(), ("X-App-Key: " + service.appKey).c_str()));

  std::string body;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, service.endpoint.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // the credentials stay with the configured host
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &keepBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(c);
  const std::string where = base::url::withoutCredentials(service.endpoint);
  if (rc != CURLE_OK) {
    logger.info("share to %s failed: %s", where.c_str(), curl_easy_strerror(rc));
    return fail(kNetworkError, service.title + ": " + curl_easy_strerror(rc));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    logger.info("share to %s refused: HTTP %ld", where.c_str(), status);
    return fail(static_cast<int>(status), service.title + " answered HTTP " + std::to_string(status));
  }
  return {ResponseState::Success, {}};
}

}  // namespace share
