#include "network/DocumentsFileDelegate.h"

#include "platform/base/Logger.h"

namespace {
const base::Logger kLog("network/wifi");
}

DocumentsFileDelegate::DocumentsFileDelegate(std::shared_ptr<const net::DocumentsFolder> documents)
    : documents_(std::move(documents)) {}

const std::vector<std::string>& DocumentsFileDelegate::fileList() const {
  if (listStale_) {
    fileList_ = documents_->list();
    listStale_ = false;
  }
  return fileList_;
}

int DocumentsFileDelegate::numberOfFiles() { return static_cast<int>(fileList().size()); }

std::string DocumentsFileDelegate::fileNameAtIndex(int index) {
  if (index < 0 || index >= numberOfFiles()) return {};
  return fileList()[static_cast<size_t>(index)];
}

std::optional<std::string> DocumentsFileDelegate::filePathForFileName(const std::string& name) {
  return documents_->existingPath(name);
}

void DocumentsFileDelegate::newFileDidUpload_inTempPath(const std::optional<std::string>& name,
                                                        const std::optional<std::string>& tempPath) {
  if (!name || !tempPath) return;
  std::string why;
  if (const auto taken = documents_->takeUpload(*tempPath, *name, {}, &why)) {
    kLog.info("upload %s stored as %s", name->c_str(), taken->c_str());
  } else {
    kLog.warn("can not move %s to %s because: %s", tempPath->c_str(), name->c_str(), why.c_str());
  }
  loadFileList();
}

void DocumentsFileDelegate::fileShouldDelete(const std::string& name) {
  std::string why;
  if (!documents_->remove(name, &why)) kLog.warn("%s can not be removed because:%s", name.c_str(), why.c_str());
  loadFileList();
}
