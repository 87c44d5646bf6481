#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// share_stub.py: a password-protected file share on 127.0.0.1 (Basic under
// /basic/, Digest under /digest/, redirects to the same origin, to
// 127.0.0.2 and to another port), serving the files put into its folder.
// Stopped when the object goes away.
class ShareStub {
 public:
  ShareStub(const std::string& user, const std::string& password);
  bool started() const { return port_ > 0; }
  // The share's address of `path` ("/basic/NAME").
  std::string url(const std::string& path) const;
  void put(const std::string& name, const std::string& bytes) const;
  // "SERVER METHOD PATH SCHEME" lines, one per request so far ("-": no
  // credential came; SERVER is share, host or port).
  std::vector<std::string> requests() const;
  void forget() const;

 private:
  TempDir dir_;
  std::unique_ptr<Subprocess> server_;
  int port_ = 0;
};

}  // namespace testsupport
