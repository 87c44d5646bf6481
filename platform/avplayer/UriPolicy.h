#pragma once

#include <string>
#include <vector>

namespace avplayer {

// Which addresses the player may open: regular files inside the given
// folders (the library root and the caches), and http/https addresses.
// Anything else — other schemes, files elsewhere, paths that leave a folder
// through ".." or a link, pipes and devices (whose open() can block for
// ever) — is refused, so a link from a web page or a server cannot make the
// player read arbitrary files or devices.
class UriPolicy {
 public:
  explicit UriPolicy(std::vector<std::string> allowedFolders = {});

  // The URI to hand to the player for `address` (a URI or an absolute path),
  // or an empty string when it is refused; `why` says why.
  std::string check(const std::string& address, std::string* why = nullptr) const;

  // The folders of this run (library root and caches), set at start-up.
  static UriPolicy& shared();
  void setAllowedFolders(std::vector<std::string> folders);

 private:
  std::vector<std::string> folders_;
};

}  // namespace avplayer
