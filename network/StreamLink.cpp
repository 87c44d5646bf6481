/*
 * Sorts addresses followed on the stream site into site pages and stream links, reads the list
 * type a page carries, and turns a stream link into a named ResourceObject record. decode does the
 * "+" and percent-decoding. recordFor builds on decode and kindForListType, using the list type
 * the caller kept up to date with listTypeAfter.
 */
#include "network/StreamLink.h"

#include <algorithm>

#include "media/ResourceObject.h"
#include "platform/net/DocumentsFolder.h"

namespace {

void eraseAll(std::string& text, const std::string& part) {
  if (part.empty()) return;
  // The search restarts at the same position after each erase, so back-to-back copies all go:
  // "##a" with "#" becomes "a".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

}  // namespace

bool StreamLink::isSitePage(const std::string& url) { return url.find("aspx") != std::string::npos; }

int StreamLink::listTypeAfter(const std::string& url, int current) {
  const size_t at = url.find("t=");
  if (at == std::string::npos) return current;
  const size_t next = at + 2;
  // Only one character is read, so "t=12" gives 1, and "t=x" or a trailing "t=" gives 0.
  if (next >= url.size() || url[next] < '0' || url[next] > '9') return 0;
  return url[next] - '0';
}

int StreamLink::kindForListType(int listType) {
  switch (listType) {
    case 2:
      return ResourceObject::kVideoStream;
    case 1:
      return ResourceObject::kRadioStream;
    case 0:
      return ResourceObject::kMusicRadioStream;
    default:
      return ResourceObject::kUnclassified;
  }
}

std::optional<std::string> StreamLink::decode(const std::string& url) {
  std::string blanks = url;
  std::replace(blanks.begin(), blanks.end(), '+', ' ');
  return net::DocumentsFolder::percentDecode(blanks);
}

std::shared_ptr<ResourceObject> StreamLink::recordFor(const std::string& url, int listType) {
  const std::optional<std::string> decoded = decode(url);
  if (!decoded) return nullptr;
  const std::string& a = *decoded;
  std::string b = a;
  eraseAll(b, ResourceObject::kSystemPlayerMarker);
  ResourceObject::Text name;
  std::string address = a;
  if (const size_t hash = b.find('#'); hash != std::string::npos) {
    const std::string n = b.substr(hash);
    std::string bare = n;
    eraseAll(bare, "#");
    name = bare;
    eraseAll(address, n);
  }
  return ResourceObject::init_withAddress_withGroup_withType(name, address, std::nullopt, kindForListType(listType));
}
