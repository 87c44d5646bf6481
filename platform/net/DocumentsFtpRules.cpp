/*
 * Answers the FTP server's access questions by the library's rules. isVisible checks one path for
 * a hidden last name or a lock on it, and mayRemove turns an absolute path into a root-relative
 * name for existingPath with Change access.
 */
#include "platform/net/DocumentsFtpRules.h"

namespace net {

DocumentsFtpRules::DocumentsFtpRules(std::shared_ptr<const DocumentsFolder> folder, DocumentsFolder::Policy policy)
    : folder_(std::move(folder)), policy_(std::move(policy)) {}

bool DocumentsFtpRules::isVisible(const std::string& path) const {
  const std::string name = path.substr(path.rfind('/') + 1);
  return folder_->isVisibleName(name) && !(policy_.isLocked && policy_.isLocked(path));
}

bool DocumentsFtpRules::mayRemove(const std::string& path) const {
  const std::string& root = folder_->root();
  if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
    return false;
  return folder_->existingPath(path.substr(root.size() + 1), DocumentsFolder::Access::Change).has_value();
}

}  // namespace net
