/*
 * Builds stream records, picks a list picture by stream kind, and strips a player marker from the
 * end of an address.
 */
#include "network/ResourceObject.h"

#include <string_view>

std::shared_ptr<ResourceObject> ResourceObject::init_withAddress_withGroup_withType(const Text& name,
                                                                                   const Text& address,
                                                                                   const Text& group, int type) {
  auto r = std::make_shared<ResourceObject>();
  r->setResourceName(name);
  r->setResourceAddress(address);
  r->setRscType(type);
  r->setResourceGroup(group);
  return r;
}

std::optional<std::string> ResourceObject::getImageForListView() const {
  switch (rscType()) {
    case kUnclassified:
    case kVideoStream: return "text_lock.png";
    case kRadioStream:
    case kMusicRadioStream: return "text-lock.png";
    default: return std::nullopt;
  }
}

bool ResourceObject::takeSystemPlayerMarker() {
  // With no address, the record is left unchanged and false is answered.
  if (!resourceAddress_) return false;
  const std::string_view marker = kSystemPlayerMarker;
  const std::string& a = *resourceAddress_;
  // The size check comes first, so a short address can't make the start offset wrap below zero. An
  // address equal to the marker is left empty.
  if (a.size() < marker.size() || a.compare(a.size() - marker.size(), marker.size(), marker) != 0) return false;
  resourceAddress_ = a.substr(0, a.size() - marker.size());
  return true;
}
