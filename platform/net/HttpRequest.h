#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/StringUtil.h"

namespace net {

// A request's line and header fields as the client sent them.
struct HttpRequest {
  std::string method;   // "GET"
  std::string version;  // "HTTP/1.1"
  std::string target;   // the path as sent, still percent-encoded, without the query
  // Header fields by lower-cased name; a repeated field keeps its first value.
  std::map<std::string, std::string> headers;

  std::optional<std::string> header(std::string_view name) const {
    std::string key(name);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = headers.find(key);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace net
