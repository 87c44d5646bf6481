#include "platform/upnp/DidlLite.h"

#include <libgupnp-av/gupnp-av.h>
#include <libxml/xmlerror.h>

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

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

MediaResource resourceOf(GUPnPDIDLLiteResource* res) {
  MediaResource resource;
  const char* uri = gupnp_didl_lite_resource_get_uri(res);
  // Addresses come with surrounding blanks from some servers.
  resource.uri = trimmed(uri ? uri : "");
  // The attributes as the server wrote them: the library's own readings
  // take a malformed number or duration for something else.
  const xmlNode* node = gupnp_didl_lite_resource_get_xml_node(res);
  resource.protocolInfo = attribute(node, "protocolInfo");
  resource.duration = attribute(node, "duration");
  resource.bitrate = numberOr(attribute(node, "bitrate"), -1);
  resource.size = numberOr(attribute(node, "size"), -1);
  resource.audioChannels = static_cast<int>(numberOr(attribute(node, "nrAudioChannels"), -1));
  resource.durationSeconds = MediaResource::secondsOf(resource.duration);
  return resource;
}

struct Collected {
  bool itemsOnly;
  std::vector<std::shared_ptr<MediaObject>> objects;
};

void objectAvailable(GUPnPDIDLLiteParser*, GUPnPDIDLLiteObject* didl, gpointer data) {
  auto* collected = static_cast<Collected*>(data);
  const bool container = GUPNP_IS_DIDL_LITE_CONTAINER(didl);
  if (container && collected->itemsOnly) return;
  auto object = std::make_shared<MediaObject>();
  object->isContainer = container;
  const char* id = gupnp_didl_lite_object_get_id(didl);
  const char* title = gupnp_didl_lite_object_get_title(didl);
  object->objectId = id ? id : "";
  object->title = title ? title : "";
  if (!container) {
    GList* resources = gupnp_didl_lite_object_get_resources(didl);
    for (GList* item = resources; item; item = item->next)
      object->resources.push_back(resourceOf(GUPNP_DIDL_LITE_RESOURCE(item->data)));
    g_list_free_full(resources, g_object_unref);
    if (!object->resources.empty()) object->uri = object->resources.back().uri;
  }
  collected->objects.push_back(std::move(object));
}

void quiet(void*, const char*, ...) {}

}  // namespace

bool DidlLite::parse(std::string_view bytes, bool itemsOnly, std::vector<std::shared_ptr<MediaObject>>& objects) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const auto start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  bytes.remove_prefix(start);
  std::string text = bytes.substr(0, 4) == "&lt;" ? unescapedOnce(bytes) : std::string(bytes);
  // The text came inside a SOAP answer, already decoded: a declaration
  // naming another encoding is wrong, so it goes.
  if (text.compare(0, 5, "<?xml") == 0) {
    const auto end = text.find("?>");
    if (end == std::string::npos) return false;
    text.erase(0, end + 2);
  }
  // The library's parser mends what it can (a document cut short gives
  // what came); a listing is only taken whole, well-formed and without a
  // DOCTYPE, which the strict reading checks first.
  XmlDoc doc = parseXml(text);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root || localName(root) != "DIDL-Lite") return false;
  doc.reset();

  Collected collected{itemsOnly, {}};
  GUPnPDIDLLiteParser* parser = gupnp_didl_lite_parser_new();
  g_signal_connect(parser, "object-available", G_CALLBACK(&objectAvailable), &collected);
  // The mending parser reports every slip of a server (undeclared
  // prefixes) on stderr otherwise.
  xmlSetGenericErrorFunc(nullptr, &quiet);
  GError* error = nullptr;
  const bool parsed = gupnp_didl_lite_parser_parse_didl(parser, text.c_str(), &error);
  xmlSetGenericErrorFunc(nullptr, nullptr);
  g_clear_error(&error);
  g_object_unref(parser);
  if (!parsed) return false;
  for (auto& object : collected.objects) objects.push_back(std::move(object));
  return true;
}

}  // namespace upnp
