#pragma once

#include <memory>
#include <string>
#include <vector>

#include "network/WebFileResourceDelegate.h"
#include "platform/net/DocumentsFolder.h"

// The file-resource delegate over the library root: the list the page
// shows, and the fetches, deletes and uploads it asks for, all through the
// shared guard of the Documents folder (hidden and locked entries out of
// reach, names inside the root, uploads under a free name).
class DocumentsFileDelegate : public WebFileResourceDelegate {
 public:
  explicit DocumentsFileDelegate(std::shared_ptr<const net::DocumentsFolder> documents);

  // Marks fileList for refilling from the folder (every depth, a folder
  // before its contents). The walk happens when the list is next read, so
  // a burst of changes (an FTP client's mirror, a page deleting many
  // files) costs one walk, not one per change.
  void loadFileList() { listStale_ = true; }
  const std::vector<std::string>& fileList() const;
  const net::DocumentsFolder& documents() const { return *documents_; }

  int numberOfFiles() override;
  std::string fileNameAtIndex(int index) override;
  std::optional<std::string> filePathForFileName(const std::string& name) override;
  Outcome newFileDidUpload_inTempPath(const std::optional<std::string>& name,
                                      const std::optional<std::string>& tempPath) override;
  Outcome fileShouldDelete(const std::string& name) override;

 private:
  std::shared_ptr<const net::DocumentsFolder> documents_;
  // Refilled on the first read after loadFileList. Main thread only.
  mutable std::vector<std::string> fileList_;
  mutable bool listStale_ = true;
};
