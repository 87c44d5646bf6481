/*
 * Wraps libxml2 for XML read from peers: parseXml returns an owned document, and the helpers walk
 * it by local name, looking only at direct children and their direct text.
 */
#include "platform/upnp/XmlDocument.h"

#include <libxml/parser.h>

#include <climits>

namespace upnp {

XmlDoc parseXml(std::string_view bytes) {
  // xmlReadMemory takes an int length, hence the size limit; the DOCTYPE test matches that text
  // anywhere in the bytes.
  if (bytes.size() > INT_MAX || bytes.find("<!DOCTYPE") != std::string_view::npos) return nullptr;
  return XmlDoc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "peer.xml", "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
}

std::string_view localName(const xmlNode* node) {
  std::string_view name(reinterpret_cast<const char*>(node->name));
  // Cut at the last colon: 'a:b:c' gives 'c'.
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

xmlNode* childElement(const xmlNode* parent, std::string_view name) {
  if (!parent) return nullptr;
  for (xmlNode* child = parent->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && localName(child) == name) return child;
  return nullptr;
}

// Nested elements' text is left out: <a>x<b>y</b>z</a> gives 'xz'.
std::string elementText(const xmlNode* node) {
  std::string text;
  if (!node) return text;
  // Only the element's own text nodes: entity references are never followed.
  for (const xmlNode* child = node->children; child; child = child->next)
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
      text += reinterpret_cast<const char*>(child->content);
  return text;
}

std::string childText(const xmlNode* parent, std::string_view name) { return elementText(childElement(parent, name)); }

std::string attribute(const xmlNode* node, const char* name) {
  // xmlGetProp hands back a copy the caller must free; a missing attribute and an empty one both
  // give ''.
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::string();
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

}  // namespace upnp
