#pragma once

#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Reads a whole file; an empty string when it cannot be read.
std::string readFile(const std::string& path);
// Writes a whole file, replacing it; fails the current test on error.
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace testsupport
