#include "platform/base/UrlText.h"

#include <cctype>

namespace base::url {

namespace {

bool isSchemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-'; }

}  // namespace

std::string withoutCredentials(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t mark = text.find("://", pos);
    if (mark == std::string_view::npos) break;
    const size_t hostStart = mark + 3;
    // The authority ends at the path, query, fragment or a blank (the
    // address may sit inside a longer text).
    size_t hostEnd = hostStart;
    while (hostEnd < text.size() && text[hostEnd] != '/' && text[hostEnd] != '?' && text[hostEnd] != '#' &&
           !std::isspace(static_cast<unsigned char>(text[hostEnd])))
      ++hostEnd;
    const size_t at = text.substr(hostStart, hostEnd - hostStart).rfind('@');
    out.append(text.substr(pos, hostStart - pos));
    out.append(text.substr(at == std::string_view::npos ? hostStart : hostStart + at + 1,
                           hostEnd - (at == std::string_view::npos ? hostStart : hostStart + at + 1)));
    pos = hostEnd;
  }
  out.append(text.substr(pos));
  return out;
}

bool hasScheme(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  size_t i = 1;
  while (i < text.size() && isSchemeChar(text[i])) ++i;
  return text.substr(i, 3) == "://";
}

}  // namespace base::url
