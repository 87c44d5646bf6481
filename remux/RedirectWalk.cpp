#include "remux/RedirectWalk.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

namespace {

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

Url parse(const std::string& address) {
  Url url(curl_url());
  if (url && curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) url.reset();
  return url;
}

std::optional<Origin> originOf(const std::string& address) {
  const Url url = parse(address);
  if (!url) return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Origin{lower(*scheme), lower(*host), *port};
}

// The address without a user name or password (as it is when it has
// none): a redirect's own would otherwise be sent on by the demuxer, and
// the share's credential takes their place on its own origin.
std::optional<std::string> withoutUserInfo(const std::string& address) {
  const Url url = parse(address);
  if (!url) return std::nullopt;
  if (!part(url.get(), CURLUPART_USER) && !part(url.get(), CURLUPART_PASSWORD)) return address;
  curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0);
  return part(url.get(), CURLUPART_URL);
}

// One HEAD request's outcome.
struct Hop {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string location;  // absolute; empty without a redirect
  bool offeredBasic = false, offeredDigest = false;
};

size_t readChallenge(char* data, size_t size, size_t count, void* hop) {
  const std::string line = lower(std::string(data, size * count));
  constexpr std::string_view kName = "www-authenticate:";
  if (line.compare(0, kName.size(), kName) == 0) {
    const std::string value = line.substr(std::min(line.find_first_not_of(" \t", kName.size()), line.size()));
    // Several challenges may share a field; any mention of Digest counts,
    // so a doubt never leads to Basic.
    auto* out = static_cast<Hop*>(hop);
    if (value.rfind("basic", 0) == 0 || value.find(", basic") != std::string::npos) out->offeredBasic = true;
    if (value.find("digest") != std::string::npos) out->offeredDigest = true;
  }
  return size * count;
}

int stopWhenInterrupted(void* interrupt, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return InputOpener::Interrupt::interrupted(interrupt);
}

// The read time-out, or less when the interrupt's deadline comes sooner.
long timeoutMs(const InputOpener::Interrupt& interrupt) {
  int64_t ms = InputOpener::readTimeoutUs() / 1000;
  if (interrupt.deadline != std::chrono::steady_clock::time_point::max()) {
    const auto left = interrupt.deadline - std::chrono::steady_clock::now();
    ms = std::min<int64_t>(ms, std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
  }
  return static_cast<long>(std::max<int64_t>(ms, 1));
}

Hop head(const std::string& address, const ShareCredential& credential, const InputOpener::Interrupt& interrupt) {
  Hop hop;
  Easy easy(curl_easy_init());
  if (!easy) {
    hop.code = CURLE_OUT_OF_MEMORY;
    return hop;
  }
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, address.c_str());
  curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_CAINFO, InputOpener::kSystemCaFile);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs(interrupt));
  // More than one scheme allowed: libcurl sends none before the server's
  // challenge, then the strongest the server offers.
  curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  curl_easy_setopt(e, CURLOPT_USERNAME, credential.user.c_str());
  curl_easy_setopt(e, CURLOPT_PASSWORD, credential.password.c_str());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, readChallenge);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, stopWhenInterrupted);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, const_cast<InputOpener::Interrupt*>(&interrupt));
  hop.code = curl_easy_perform(e);
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &hop.status);
  char* location = nullptr;
  if (hop.status >= 300 && hop.status < 400 && curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
      location != nullptr)
    hop.location = location;
  return hop;
}

int refuse(int err, const std::string& reason, std::string* why) {
  if (why) *why = reason;
  return err;
}

}  // namespace

bool RedirectWalk::sameOrigin(const std::string& a, const std::string& b) {
  const auto first = originOf(a);
  const auto second = originOf(b);
  return first && second && *first == *second;
}

int RedirectWalk::walk(const std::string& url, const ShareCredential& credential,
                       const InputOpener::Interrupt& interrupt, Result* result, std::string* why) {
  *result = Result{withoutUserInfo(url).value_or(url), true, false};
  for (int redirects = 0;; ++redirects) {
    const Hop hop = head(result->url, credential, interrupt);
    if (hop.code == CURLE_ABORTED_BY_CALLBACK) return refuse(AVERROR_EXIT, "interrupted", why);
    if (hop.location.empty()) {
      result->basicAsked = hop.offeredBasic && !hop.offeredDigest;
      return 0;
    }
    if (redirects == kMaxRedirects) return refuse(AVERROR(ELOOP), "too many redirects", why);
    const auto next = withoutUserInfo(hop.location);
    const auto origin = next ? originOf(*next) : std::nullopt;
    if (!origin || (origin->scheme != "http" && origin->scheme != "https"))
      return refuse(AVERROR(EPROTONOSUPPORT), "redirected to an address that is not http or https", why);
    result->url = *next;
    if (!sameOrigin(url, *next)) {
      result->onOrigin = false;
      return 0;
    }
  }
}
