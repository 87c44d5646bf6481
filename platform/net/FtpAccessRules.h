#pragma once

#include <string>

namespace net {

// What an FTP client may see and change of the tree it is served. Paths are
// absolute and inside the served root, written from the root as the server
// was given it (links already resolved).
class FtpAccessRules {
 public:
  virtual ~FtpAccessRules() = default;
  // Whether the entry may be listed, read, entered or created. The server
  // asks for every folder on the way down as well as for the entry itself.
  virtual bool isVisible(const std::string& path) const = 0;
  // Whether the entry may be deleted or renamed: a folder holding anything
  // invisible (a locked folder deep inside) answers false.
  virtual bool mayRemove(const std::string& path) const = 0;
};

}  // namespace net
