#pragma once

#include <optional>
#include <string>

// How the web file resource reaches the library's files. Names are paths
// relative to the Documents folder, as listed. The last two operations are
// optional: their default does nothing.
class WebFileResourceDelegate {
 public:
  virtual ~WebFileResourceDelegate() = default;

  virtual int numberOfFiles() = 0;
  virtual std::string fileNameAtIndex(int index) = 0;
  // The full path of a file a peer may fetch, or nullopt.
  virtual std::optional<std::string> filePathForFileName(const std::string& name) = 0;
  // Takes a completely received upload into the Documents folder. name is
  // the file name the browser sent, tempPath the server's temporary file;
  // either may be missing. A file left at tempPath is removed afterwards.
  virtual void newFileDidUpload_inTempPath(const std::optional<std::string>& name,
                                           const std::optional<std::string>& tempPath) {
    (void)name, (void)tempPath;
  }
  virtual void fileShouldDelete(const std::string& name) { (void)name; }
};
