#include "platform/upnp/DidlLite.h"

#include <charconv>
#include <string>

#include "platform/upnp/XmlDocument.h"

namespace upnp {

namespace {

int64_t numberOr(const std::string& text, int64_t fallback) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0 ? value : fallback;
}

// Some servers escape the document once more than the SOAP body needs.
std::string unescapedOnce(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, ch] : kEntities) {
        if (text.substr(i, entity.size()) == entity) {
          out += ch;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

MediaResource resourceOf(const xmlNode* res) {
  MediaResource resource;
  resource.uri = elementText(res);
  // Addresses come with surrounding blanks from some servers.
  const auto first = resource.uri.find_first_not_of(" \t\r\n");
  resource.uri = first == std::string::npos
                     ? std::string()
                     : resource.uri.substr(first, resource.uri.find_last_not_of(" \t\r\n") - first + 1);
  resource.protocolInfo = attribute(res, "protocolInfo");
  resource.duration = attribute(res, "duration");
  resource.bitrate = numberOr(attribute(res, "bitrate"), -1);
  resource.size = numberOr(attribute(res, "size"), -1);
  resource.audioChannels = static_cast<int>(numberOr(attribute(res, "nrAudioChannels"), -1));
  resource.durationSeconds = MediaResource::secondsOf(resource.duration);
  return resource;
}

}  // namespace

bool DidlLite::parse(std::string_view bytes, bool itemsOnly, std::vector<std::shared_ptr<MediaObject>>& objects) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const auto start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  bytes.remove_prefix(start);
  std::string unescaped;
  if (bytes.substr(0, 4) == "&lt;") {
    unescaped = unescapedOnce(bytes);
    bytes = unescaped;
  }
  XmlDoc doc = parseXml(bytes);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root || localName(root) != "DIDL-Lite") return false;
  for (const xmlNode* node = root->children; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const std::string_view kind = localName(node);
    if (kind != "item" && (kind != "container" || itemsOnly)) continue;
    auto object = std::make_shared<MediaObject>();
    object->isContainer = kind == "container";
    object->objectId = attribute(node, "id");
    object->title = childText(node, "title");
    if (!object->isContainer) {
      for (const xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && localName(child) == "res")
          object->resources.push_back(resourceOf(child));
      if (!object->resources.empty()) object->uri = object->resources.back().uri;
    }
    objects.push_back(std::move(object));
  }
  return true;
}

}  // namespace upnp
