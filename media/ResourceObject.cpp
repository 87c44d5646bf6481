/*
 * Implements the stream descriptor: building it, copying every field including the atomic kind,
 * choosing a list-row image by kind, stripping the system-player marker from the address, and
 * storing a copy that is not a favourite.
 */
#include "media/ResourceObject.h"

#include <string_view>

#include "media/CoreDataFactory.h"

ResourceObject::ResourceObject(Text name, Text address, Text group, int type)
    : resourceName_(std::move(name)),
      resourceAddress_(std::move(address)),
      resourceGroup_(std::move(group)),
      rscType_(type) {}

// std::atomic cannot be copied, so the members are default-made first and then overwritten through
// operator=.
ResourceObject::ResourceObject(const ResourceObject& other) { *this = other; }

ResourceObject& ResourceObject::operator=(const ResourceObject& other) {
  resourceName_ = other.resourceName_;
  resourceAddress_ = other.resourceAddress_;
  resourceCountry_ = other.resourceCountry_;
  resourceGroup_ = other.resourceGroup_;
  faved_ = other.faved_;
  index_ = other.index_;
  // The atomic kind is copied by loading its value and storing it.
  rscType_.store(other.rscType_.load());
  return *this;
}

std::shared_ptr<ResourceObject> ResourceObject::init_withAddress_withGroup_withType(const Text& name,
                                                                                    const Text& address,
                                                                                    const Text& group, int type) {
  return std::make_shared<ResourceObject>(name, address, group, type);
}

std::optional<std::string> ResourceObject::getImageForListView() const {
  switch (rscType()) {
    case kUnclassified:
    case kVideoStream:
      return "text_lock.png";
    case kRadioStream:
    case kMusicRadioStream:
      return "text-lock.png";
    default:
      return std::nullopt;
  }
}

bool ResourceObject::takeSystemPlayerMarker() {
  if (!resourceAddress_) return false;
  const std::string_view marker = kSystemPlayerMarker;
  const std::string& a = *resourceAddress_;
  // An address shorter than the marker, or not ending in it, is left as it is; "a.m3u8#forsys"
  // becomes "a.m3u8".
  if (a.size() < marker.size() || a.compare(a.size() - marker.size(), marker.size(), marker) != 0) return false;
  resourceAddress_ = a.substr(0, a.size() - marker.size());
  return true;
}

void ResourceObject::saveResource() {
  // The copy leaves this object's faved flag untouched, while the stored entry is always saved
  // with the flag cleared.
  ResourceObject copy(*this);
  copy.setFaved(false);
  auto* context = CoreDataFactory::managedObjectContext();
  // Without a context the stream is silently not saved.
  if (!context) return;
  // The store writes each statement through at once; there is nothing
  // further to save.
  CoreDataFactory::saveResourceItem_withManagedContext_clearFav(copy, context, true);
}
