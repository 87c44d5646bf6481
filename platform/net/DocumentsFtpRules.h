#pragma once

#include <memory>

#include "platform/net/DocumentsFolder.h"
#include "platform/net/FtpAccessRules.h"

namespace net {

// The FTP server's view of the library root, by the same rules as every
// other network server: hidden names and locked entries out of sight, and
// nothing changed that holds a locked entry.
class DocumentsFtpRules : public FtpAccessRules {
 public:
  // `policy` is the one the folder was made with.
  DocumentsFtpRules(std::shared_ptr<const DocumentsFolder> folder, DocumentsFolder::Policy policy);

  const DocumentsFolder& folder() const { return *folder_; }
  bool isVisible(const std::string& path) const override;
  bool mayRemove(const std::string& path) const override;

 private:
  std::shared_ptr<const DocumentsFolder> folder_;
  DocumentsFolder::Policy policy_;
};

}  // namespace net
