/*
 * Reads a WebDAV PROPFIND answer into entries with libxml2 and cuts those entries down to the
 * names directly inside one folder. parseMultistatus builds the entries. directoryNames then
 * reduces each href to its path with urlPath, decodes it with percentDecode and keeps what lies
 * one level below the folder's own decoded path. escapedUrl does the reverse for an outgoing
 * address, and pathStart lets both urlPath and escapedUrl skip the scheme and host.
 */
#include "platform/net/DavMultistatus.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstring>
#include <memory>

namespace net {

namespace {

constexpr const char* kDavNs = "DAV:";

// Matches on the namespace URI, not the prefix, so <D:href> and <a:href> both count when their
// prefix is bound to "DAV:". An element with no namespace never matches.
bool isDav(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), kDavNs) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* findDav(const xmlNode* node, const char* name) {
  for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next) {
    if (isDav(c, name)) return c;
    if (c->type == XML_ELEMENT_NODE)
      if (const xmlNode* found = findDav(c, name)) return found;
  }
  return nullptr;
}

// Only text children: entity references are never followed.
std::string textOf(const xmlNode* node) {
  // Text and CDATA pieces are joined before trimming, so " /a/b/ \n" gives "/a/b/", and an element
  // holding only whitespace gives an empty string.
  std::string text;
  for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next)
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
      text += reinterpret_cast<const char*>(c->content);
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool keptInPath(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr;
}

// Where the path starts: after "scheme://authority", or 0 for a bare path.
size_t pathStart(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return 0;
  const auto slash = url.find('/', scheme + 3);
  return slash == std::string_view::npos ? url.size() : slash;
}

}  // namespace

std::optional<std::vector<DavEntry>> parseMultistatus(std::string_view xml) {
  // No entity substitution, no DTD loading, no network.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "propfind.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  // No XML_PARSE_NOENT or DTD-loading flag is passed. Refusing any document with an internal or
  // external subset also turns away one that only declares a DOCTYPE.
  if (!doc || doc->intSubset || doc->extSubset) return std::nullopt;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!isDav(root, "multistatus")) return std::nullopt;
  std::vector<DavEntry> entries;
  for (const xmlNode* r = root->children; r; r = r->next) {
    if (!isDav(r, "response")) continue;
    DavEntry entry;
    // Only direct href children count. With several, the last one is kept, and when its trimmed
    // text is empty the response is dropped.
    for (const xmlNode* c = r->children; c; c = c->next)
      if (isDav(c, "href")) entry.href = textOf(c);
    if (entry.href.empty()) continue;
    // resourcetype is searched at any depth, since it sits inside propstat/prop. A response
    // without one, or without a collection element in it, is taken as a plain file.
    const xmlNode* type = findDav(r, "resourcetype");
    entry.collection = type && findDav(type, "collection");
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string urlPath(std::string_view url) {
  std::string_view path = url.substr(pathStart(url));
  path = path.substr(0, path.find_first_of("?#"));
  return path.empty() ? "/" : std::string(path);
}

std::string escapedUrl(const std::string& url) {
  const size_t start = pathStart(url);
  std::string out = url.substr(0, start);
  static const char* kHex = "0123456789ABCDEF";
  // Each byte is escaped on its own, so UTF-8 bytes C3 A9 become "%C3%A9". A "%" already in the
  // path is itself escaped as "%25".
  for (size_t i = start; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (keptInPath(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::vector<std::string> directoryNames(const std::vector<DavEntry>& entries, const std::string& folderUrl) {
  // urlPath answers "/" for an address without a path, so folder is never empty here and ends in
  // "/" after the next step.
  std::string folder = percentDecode(urlPath(folderUrl));
  if (folder.back() != '/') folder += '/';
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    std::string path = percentDecode(urlPath(entry.href));
    // Example: with folder "/dav/docs/" and href "/dav/docs/a%20b/", the name is "a b/" and then
    // "a b", and it is listed as "a b/" for a collection. The folder's own href is no longer than
    // folder and is skipped, and "/dav/docs/x/y" is skipped for its inner slash.
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) continue;
    std::string name = path.substr(folder.size());
    if (name.back() == '/') name.pop_back();
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos) continue;
    if (entry.collection) name += '/';
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace net
