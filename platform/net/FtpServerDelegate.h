#pragma once

#include <string>

#include "platform/base/FileManager.h"

namespace net {

// Told by the FTP server after a client stored a file, deleted one or
// changed a name. Called on the server's run loop.
class FtpServerDelegate {
 public:
  virtual ~FtpServerDelegate() = default;
  virtual void didReceiveFileListChanged() = 0;
  // Renames or moves an entry for a client's RNFR/RNTO (paths on disk,
  // inside the served folder), never over an existing entry. The owner of
  // the folder may keep what it knows about the entry in step.
  virtual bool moveEntry(const std::string& from, const std::string& to) {
    return base::FileManager::defaultManager().moveItem(from, to);
  }
};

}  // namespace net
