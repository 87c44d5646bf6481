/*
 * Turns a root device's description XML into a Device, recording the location it was fetched from
 * and the address that sent it. The description's URLBase is used to resolve service addresses
 * only when it points at that sending address; otherwise the location is the base. A service whose
 * control address leads to another host is dropped entirely, while an off-host event or SCPD
 * address is only emptied.
 */
#include "platform/upnp/DeviceDescription.h"

#include "platform/upnp/DeviceUrl.h"
#include "platform/upnp/XmlDocument.h"

namespace upnp {

std::optional<Device> DeviceDescription::parse(std::string_view bytes, const std::string& location,
                                               const std::string& address) {
  XmlDoc doc = parseXml(bytes);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root || localName(root) != "root") return std::nullopt;
  const xmlNode* node = childElement(root, "device");
  if (!node) return std::nullopt;
  Device device;
  device.deviceType = childText(node, "deviceType");
  device.friendlyName = childText(node, "friendlyName");
  device.UDN = childText(node, "UDN");
  device.location = location;
  device.address = address;
  // Empty text for either of these elements rejects the whole description.
  if (device.deviceType.empty() || device.UDN.empty()) return std::nullopt;
  std::string base = childText(root, "URLBase");
  if (!DeviceUrl::isAt(base, address)) base = location;
  for (const xmlNode* s = childElement(childElement(node, "serviceList"), "service"); s; s = s->next) {
    if (s->type != XML_ELEMENT_NODE || localName(s) != "service") continue;
    Service service;
    service.serviceType = childText(s, "serviceType");
    service.controlURL = DeviceUrl::resolve(base, childText(s, "controlURL"));
    service.eventSubURL = DeviceUrl::resolve(base, childText(s, "eventSubURL"));
    service.SCPDURL = DeviceUrl::resolve(base, childText(s, "SCPDURL"));
    if (!DeviceUrl::isAt(service.controlURL, address)) continue;
    if (!DeviceUrl::isAt(service.eventSubURL, address)) service.eventSubURL.clear();
    if (!DeviceUrl::isAt(service.SCPDURL, address)) service.SCPDURL.clear();
    device.services.push_back(std::move(service));
  }
  return device;
}

}  // namespace upnp
