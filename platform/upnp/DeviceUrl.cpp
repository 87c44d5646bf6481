#include "platform/upnp/DeviceUrl.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace upnp {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// A part of the address, or nullopt when it has none.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::optional<std::string> DeviceUrl::hostOf(std::string_view url) {
  // Blanks and backslashes are never part of a device's address; the URL
  // parser would read some of them its own way.
  if (url.empty() || url.find_first_of(" \t\r\n\\") != std::string_view::npos) return std::nullopt;
  Url parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  if (lowered(part(parsed.get(), CURLUPART_SCHEME).value_or("")) != "http") return std::nullopt;
  if (part(parsed.get(), CURLUPART_USER) || part(parsed.get(), CURLUPART_PASSWORD)) return std::nullopt;
  std::string host = part(parsed.get(), CURLUPART_HOST).value_or("");
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return std::nullopt;
  return lowered(host);
}

bool DeviceUrl::isAt(std::string_view url, std::string_view address) {
  // An IPv6 sender may come with its interface ("fe80::1%2"); the address
  // in a URL carries its zone apart.
  address = address.substr(0, address.find('%'));
  const auto host = hostOf(url);
  return host && !address.empty() && *host == lowered(std::string(address));
}

std::string DeviceUrl::resolve(std::string_view base, std::string_view ref) {
  Url parsed(curl_url());
  if (!parsed || !hostOf(base) ||
      curl_url_set(parsed.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK ||
      curl_url_set(parsed.get(), CURLUPART_URL, std::string(ref).c_str(), 0) != CURLUE_OK)
    return std::string();
  return part(parsed.get(), CURLUPART_URL).value_or("");
}

}  // namespace upnp
