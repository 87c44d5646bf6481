#pragma once

#include "platform/net/DocumentsFolder.h"
#include "platform/net/FtpAccessRules.h"

namespace net {

// The FTP server's view of the library root, by the same rules as every
// other network server: hidden names and locked entries out of sight, and
// nothing changed that holds a locked entry.
class DocumentsFtpRules : public FtpAccessRules {
 public:
  DocumentsFtpRules(DocumentsFolder folder, DocumentsFolder::Policy policy);

  const DocumentsFolder& folder() const { return folder_; }
  bool isVisible(const std::string& path) const override;
  bool mayRemove(const std::string& path) const override;

 private:
  DocumentsFolder folder_;
  DocumentsFolder::Policy policy_;
};

}  // namespace net
