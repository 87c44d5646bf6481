#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace upnp {

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// Reads bytes from the network. A document carrying a DOCTYPE is refused
// outright (no peer of ours needs one, and it is where entity bombs and
// external entities live); the parser never touches the network and never
// substitutes entities. Undeclared prefixes ("sec:") are namespace slips,
// not fatal: such elements keep their prefixed name. The text is taken as
// UTF-8 whatever its declaration says. Null when the bytes are not XML.
XmlDoc parseXml(std::string_view bytes);

// An element's name without its prefix, whether the prefix was declared
// or not ("dc:title" and a namespaced "title" both give "title").
std::string_view localName(const xmlNode* node);
// The first child element with that local name, or null.
xmlNode* childElement(const xmlNode* parent, std::string_view name);
// The element's own text (its text and CDATA children), or "".
std::string elementText(const xmlNode* node);
std::string childText(const xmlNode* parent, std::string_view name);
std::string attribute(const xmlNode* node, const char* name);

}  // namespace upnp
