/*
 * Posts a share to a service's endpoint on the calling thread and turns the outcome into a Result.
 * endpointProblem() parses the address with libcurl's URL API and allows only https, or http to a
 * loopback host. send() checks credentials and endpoint first, then builds a multipart POST. It
 * drives the POST on a RunLoop and UrlSession of its own until the POST ends or the overall
 * timeout runs out. Local refusals carry the negative codes, and an HTTP refusal carries its
 * status.
 */
#include "platform/share/ShareSender.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UrlText.h"
#include "platform/net/UrlSession.h"

namespace share {

namespace {

const base::Logger logger("share/send");

struct CurlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// curl_global_init is not thread-safe, and shares run on several threads; call_once makes sure it
// runs once.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
  // An address with a user part is refused even over https.
  if (curl_url_get(url.get(), CURLUPART_USER, &user.text, 0) == CURLUE_OK) return "the endpoint carries a user name";
  const std::string s = scheme.text, h = host.text;
  if (s == "https") return "";
  // Only these three host spellings count as loopback; any other host on plain http is refused.
  const bool loopback = h == "127.0.0.1" || h == "localhost" || h == "[::1]";
  if (s == "http" && loopback) return "";
  // E.g. an http address with a public host name gives the TLS message, while an ftp address gives
  // the scheme message.
  return s == "http" ? "credentials are never sent without TLS" : "the endpoint's scheme is not https";
}

ShareSender::Result ShareSender::send(const ShareService& service, const ShareContent& content) {
  if (!service.hasCredentials())
    return fail(kNoCredentials, "no credentials for " + service.title + ": set \"" + service.key + "key\", \"" +
                                    service.key + "secret\" and \"" + service.key + "token\" in the settings");
  if (const std::string problem = endpointProblem(service.endpoint); !problem.empty())
    return fail(kBadEndpoint, service.title + ": " + problem);
  // The default text stands in only when the content text is empty.
  const std::string text = content.content.empty() ? content.defaultContent : content.content;
  net::UrlRequest request;
  request.url = service.endpoint;
  request.method = "POST";
  request.headers = {"Authorization: Bearer " + service.accessToken, "X-App-Key: " + service.appKey};
  request.form = {{"status", text, "", ""},
                  {"title", content.title, "", ""},
                  {"url", content.url, "", ""},
                  {"description", content.description, "", ""}};
  // The picture goes as a file part named picture.png, and only when there are bytes.
  if (!content.imagePng.empty())
    request.form.push_back(
        {"pic", std::string(content.imagePng.begin(), content.imagePng.end()), "picture.png", "image/png"});
  // This bounds only the connection phase; runUntil below bounds the whole exchange.
  request.connectTimeout = std::chrono::seconds(kConnectTimeoutSeconds);
  // Only the answer's status counts; its body is dropped as it comes.

  // A loop of this thread's own drives the transfer: the caller waits anyway.
  std::unique_ptr<base::RunLoop> loop;
  try {
    loop = std::make_unique<base::RunLoop>();
  } catch (const std::exception&) {  // no descriptor left for its wake-ups
    return fail(kNetworkError, "cannot set up the connection");
  }
  net::UrlSession session(*loop);
  bool ended = false;
  std::string error;
  net::HttpTransfer::Callbacks callbacks;
  // The callbacks write these locals by reference, and runUntil() stops as soon as ended is true.
  callbacks.onFinish = [&] { ended = true; };
  callbacks.onFail = [&](const std::string& e) {
    error = e;
    ended = true;
  };
  const auto transfer = session.start(request, std::move(callbacks));
  if (!transfer) return fail(kNetworkError, "cannot set up the connection");
  if (!loop->runUntil([&] { return ended; }, std::chrono::seconds(kTimeoutSeconds))) {
    transfer->cancel();
    error = "no answer within " + std::to_string(kTimeoutSeconds) + " s";
  }
  // The endpoint is logged with any credentials stripped.
  const std::string where = base::url::withoutCredentials(service.endpoint);
  if (!error.empty()) {
    logger.info("share to %s failed: %s", where.c_str(), error.c_str());
    return fail(kNetworkError, service.title + ": " + error);
  }
  const long status = transfer->status();
  // E.g. a 404 becomes Fail with code 404 and "<title> answered HTTP 404"; any 2xx is Success.
  if (status < 200 || status > 299) {
    logger.info("share to %s refused: HTTP %ld", where.c_str(), status);
    return fail(static_cast<int>(status), service.title + " answered HTTP " + std::to_string(status));
  }
  return {ResponseState::Success, {}};
}

}  // namespace share
