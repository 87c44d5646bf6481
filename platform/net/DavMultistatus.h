#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// One <DAV:response> of a PROPFIND answer.
struct DavEntry {
  std::string href;  // as sent: an absolute path or a whole address, percent-escaped
  bool collection = false;
};

// Reads a 207 multistatus body with the DAV: namespace. A document that is
// not one, is not well-formed or declares a DTD (entities are never
// expanded and nothing is ever fetched) answers nullopt.
std::optional<std::vector<DavEntry>> parseMultistatus(std::string_view xml);

// The entry names directly inside the folder at `folderUrl`: folders end in
// "/", the folder itself and names beginning with "." are left out, and so
// is anything not directly inside it. Names are percent-decoded.
std::vector<std::string> directoryNames(const std::vector<DavEntry>& entries, const std::string& folderUrl);

// The address with its path percent-escaped as UTF-8 (unreserved characters,
// sub-delimiters, ":", "@" and "/" stay); scheme, host and port as given.
std::string escapedUrl(const std::string& url);
// The path of an address ("/" when it has none), still escaped.
std::string urlPath(std::string_view url);
std::string percentDecode(std::string_view text);

}  // namespace net
