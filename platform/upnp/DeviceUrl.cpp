#include "platform/upnp/DeviceUrl.h"

#include <algorithm>
#include <cctype>

namespace upnp {

namespace {

constexpr std::string_view kHttp = "http://";

bool startsWithHttp(std::string_view url) {
  return url.size() >= kHttp.size() && std::equal(kHttp.begin(), kHttp.end(), url.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::optional<std::string> DeviceUrl::hostOf(std::string_view url) {
  if (!startsWithHttp(url)) return std::nullopt;
  const std::string_view rest = url.substr(kHttp.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  if (authority.find_first_of(" \t\r\n\\") != std::string_view::npos) return std::nullopt;
  if (authority.front() == '[') return std::nullopt;  // discovery is IPv4 only
  return std::string(authority.substr(0, authority.find(':')));
}

bool DeviceUrl::isAt(std::string_view url, std::string_view address) {
  const auto host = hostOf(url);
  return host && !address.empty() && *host == address;
}

std::string DeviceUrl::resolve(std::string_view base, std::string_view ref) {
  if (ref.find("://") != std::string_view::npos) return std::string(ref);
  if (!startsWithHttp(base)) return std::string();
  const size_t authorityEnd = std::min(base.find_first_of("/?#", kHttp.size()), base.size());
  const std::string_view origin = base.substr(0, authorityEnd);
  if (!ref.empty() && ref.front() == '/') return std::string(origin) + std::string(ref);
  std::string_view path = base.substr(authorityEnd);
  path = path.substr(0, path.find_first_of("?#"));
  const auto slash = path.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash + 1);
  return std::string(origin) + std::string(folder) + std::string(ref);
}

}  // namespace upnp
