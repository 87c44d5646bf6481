#include "network/ResourceObject.h"

#include "network/CoreDataFactory.h"

ResourceObject::ResourceObject(std::string name, std::string address, std::string group, int type)
    : resourceName_(std::move(name)),
      resourceAddress_(std::move(address)),
      resourceGroup_(std::move(group)),
      rscType_(type) {}

ResourceObject::ResourceObject(const ResourceObject& other) { *this = other; }

ResourceObject& ResourceObject::operator=(const ResourceObject& other) {
  resourceName_ = other.resourceName_;
  resourceAddress_ = other.resourceAddress_;
  resourceCountry_ = other.resourceCountry_;
  resourceGroup_ = other.resourceGroup_;
  faved_ = other.faved_;
  index_ = other.index_;
  rscType_.store(other.rscType_.load());
  return *this;
}

std::string ResourceObject::getImageForListView() const {
  switch (rscType()) {
    case 0:
    case 1:
      return "text_lock.png";
    case 2:
    case 3:
      return "text-lock.png";
    default:
      return {};
  }
}

void ResourceObject::saveResource() {
  ResourceObject copy(*this);
  copy.setFaved(false);
  auto* context = CoreDataFactory::managedObjectContext();
  if (!context) return;
  // The store writes each statement through at once; there is nothing
  // further to save.
  CoreDataFactory::saveResourceItem_withManagedContext_clearFav(copy, context, true);
}
