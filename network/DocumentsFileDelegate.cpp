/*
 * Serves the web file page from a DocumentsFolder. The file list is cached until loadFileList
 * marks it stale. Uploads and deletes go through the folder and mark the list stale whatever their
 * result. The folder's failure reasons are turned into HTTP statuses and messages, and an empty
 * Outcome means done.
 */
#include "network/DocumentsFileDelegate.h"

#include <cerrno>
#include <cstring>

#include "platform/base/Logger.h"

namespace {
const base::Logger kLog("network/wifi");
}

DocumentsFileDelegate::DocumentsFileDelegate(std::shared_ptr<const net::DocumentsFolder> documents)
    : documents_(std::move(documents)) {}

const std::vector<std::string>& DocumentsFileDelegate::fileList() const {
  // const callers may still refill the cache through the mutable members.
  if (listStale_) {
    fileList_ = documents_->list();
    listStale_ = false;
  }
  return fileList_;
}

int DocumentsFileDelegate::numberOfFiles() { return static_cast<int>(fileList().size()); }

std::string DocumentsFileDelegate::fileNameAtIndex(int index) {
  // An index outside the list gives an empty name.
  if (index < 0 || index >= numberOfFiles()) return {};
  return fileList()[static_cast<size_t>(index)];
}

std::optional<std::string> DocumentsFileDelegate::filePathForFileName(const std::string& name) {
  return documents_->existingPath(name);
}

WebFileResourceDelegate::Outcome DocumentsFileDelegate::newFileDidUpload_inTempPath(
    const std::optional<std::string>& name, const std::optional<std::string>& tempPath) {
  // A missing name or temporary path gives 400 before the folder is touched.
  if (!name || !tempPath) return {400, "No complete file was received"};
  std::string why;
  const auto taken = documents_->takeUpload(*tempPath, *name, {}, &why);
  // The list is marked stale on failure too.
  loadFileList();
  if (taken) {
    // The stored name can differ from the requested one when the folder picks a free name.
    kLog.info("upload %s stored as %s", name->c_str(), taken->c_str());
    return {};
  }
  kLog.warn("can not move %s to %s because: %s", tempPath->c_str(), name->c_str(), why.c_str());
  const std::string shown = "\"" + net::DocumentsFolder::baseName(*name) + "\"";
  // Refused names or folders give 403, a name that is too long 400, and no free name 409. The
  // disk-full and quota texts from strerror give 507. Any other reason gives 500 with the reason
  // shown.
  if (why == net::DocumentsFolder::kRefusedName || why == net::DocumentsFolder::kRefusedFolder)
    return {403, "The name " + shown + " is not allowed"};
  if (why == net::DocumentsFolder::kNameTooLong) return {400, "The name " + shown + " is too long"};
  if (why == net::DocumentsFolder::kNoFreeName) return {409, "No free name is left for " + shown};
  if (why == std::strerror(ENOSPC) || why == std::strerror(EDQUOT)) return {507, "Not enough space to store " + shown};
  return {500, shown + " could not be stored: " + why};
}

WebFileResourceDelegate::Outcome DocumentsFileDelegate::fileShouldDelete(const std::string& name) {
  std::string why;
  const bool removed = documents_->remove(name, &why);
  loadFileList();
  if (removed) return {};
  kLog.warn("%s can not be removed because:%s", name.c_str(), why.c_str());
  // Hidden, locked and missing entries look alike: none is the page's.
  if (why == net::DocumentsFolder::kRefused) return {404, "\"" + name + "\" is not in the library"};
  return {500, "\"" + name + "\" could not be deleted: " + why};
}
