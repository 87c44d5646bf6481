#include "network/LibraryDocuments.h"

#include "app/DataHelper.h"
#include "media/ItemLocks.h"
#include "media/MediaFactory.h"
#include "platform/base/AppPaths.h"

net::DocumentsFolder::Policy LibraryDocuments::policy() {
  net::DocumentsFolder::Policy policy;
  policy.isHiddenName = [](std::string_view name) { return MediaFactory::isHiddenName(name); };
  // An entry is locked exactly when the store holds a password for it.
  policy.isLocked = [](const std::string& path) { return ItemLocks::isLocked(path); };
  return policy;
}

net::DocumentsFolder LibraryDocuments::make() {
  return net::DocumentsFolder(DataHelper::getHomeDirectory(), base::AppPaths::current().uploads, policy());
}
