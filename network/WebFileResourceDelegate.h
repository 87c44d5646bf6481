#pragma once

#include <optional>
#include <string>

// How the web file resource reaches the library's files. Names are paths
// relative to the Documents folder, as listed. The last two operations are
// optional: their default takes nothing and says so.
class WebFileResourceDelegate {
 public:
  // What became of an upload or a delete: done, or the HTTP status the page
  // is answered with and a short reason a person can read.
  struct Outcome {
    int status = 0;  // 0: done
    std::string reason;
    bool done() const { return status == 0; }
  };

  virtual ~WebFileResourceDelegate() = default;

  virtual int numberOfFiles() = 0;
  virtual std::string fileNameAtIndex(int index) = 0;
  // The full path of a file a peer may fetch, or nullopt.
  virtual std::optional<std::string> filePathForFileName(const std::string& name) = 0;
  // Takes a completely received upload into the Documents folder. name is
  // the file name the browser sent, tempPath the server's temporary file;
  // either may be missing. A file left at tempPath is removed afterwards.
  virtual Outcome newFileDidUpload_inTempPath(const std::optional<std::string>& name,
                                              const std::optional<std::string>& tempPath) {
    (void)name, (void)tempPath;
    return {501, "Uploads are not taken here"};
  }
  virtual Outcome fileShouldDelete(const std::string& name) {
    (void)name;
    return {501, "Nothing is deleted here"};
  }
};
