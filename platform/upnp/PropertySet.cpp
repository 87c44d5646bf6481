/*
 * Collects the state variables of an event propertyset body into a map from name to text. Each
 * element child of each property element becomes an entry. A LastChange entry is then parsed as
 * XML of its own, and its InstanceID children are added by element name with their val attribute.
 * A later entry of the same name overwrites an earlier one, across properties and instances alike.
 */
#include "platform/upnp/PropertySet.h"

#include "platform/upnp/XmlDocument.h"

namespace upnp {

namespace {

void unpackLastChange(const std::string& text, std::map<std::string, std::string>& changed) {
  const XmlDoc event = parseXml(text);
  const xmlNode* root = event ? xmlDocGetRootElement(event.get()) : nullptr;
  if (!root || localName(root) != "Event") return;
  for (const xmlNode* instance = root->children; instance; instance = instance->next) {
    if (instance->type != XML_ELEMENT_NODE || localName(instance) != "InstanceID") continue;
    for (const xmlNode* variable = instance->children; variable; variable = variable->next)
      if (variable->type == XML_ELEMENT_NODE) changed[std::string(localName(variable))] = attribute(variable, "val");
  }
}

}  // namespace

std::optional<std::map<std::string, std::string>> PropertySet::parse(std::string_view body) {
  const XmlDoc document = parseXml(body);
  const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  if (!root || localName(root) != "propertyset") return std::nullopt;
  std::map<std::string, std::string> changed;
  for (const xmlNode* property = root->children; property; property = property->next) {
    if (property->type != XML_ELEMENT_NODE || localName(property) != "property") continue;
    for (const xmlNode* variable = property->children; variable; variable = variable->next) {
      if (variable->type != XML_ELEMENT_NODE) continue;
      const std::string name(localName(variable));
      changed[name] = elementText(variable);
      // The raw LastChange text stays in the map beside its unpacked variables; LastChange text
      // that is unreadable or is not an Event adds nothing.
      if (name == "LastChange") unpackLastChange(changed[name], changed);
    }
  }
  return changed;
}

}  // namespace upnp
