#include "media/MediaRecords.h"

#include <sys/stat.h>

#include <mutex>

#include "app/DataHelper.h"
#include "media/MediaItem.h"

namespace {

// What tells one version of the records file from another.
struct FileVersion {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileVersion& o) const {
    return path == o.path && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

std::optional<FileVersion> versionOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileVersion{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The records of the file's version read or written last.
std::mutex cacheMutex;
std::optional<FileVersion> cachedVersion;           // guarded by cacheMutex
std::shared_ptr<const MediaRecords> cachedRecords;  // guarded by cacheMutex

void remember(const std::optional<FileVersion>& version, std::shared_ptr<const MediaRecords> records) {
  std::lock_guard lock(cacheMutex);
  cachedVersion = version;
  cachedRecords = version ? std::move(records) : nullptr;
}

}  // namespace

MediaRecords::MediaRecords(std::vector<std::string> texts) : texts_(std::move(texts)) {
  index_.reserve(texts_.size());
  for (size_t i = 0; i < texts_.size(); ++i)
    if (const std::optional<std::string_view> key = MediaItem::keyOfFullInfoString(texts_[i]))
      index_.emplace(*key, i);  // keeps the first
}

const std::string* MediaRecords::find(std::string_view key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : &texts_[it->second];
}

std::shared_ptr<const MediaRecords> MediaRecords::load() {
  const std::string path = DataHelper::recordFilePath();
  const std::optional<FileVersion> version = versionOf(path);
  {
    std::lock_guard lock(cacheMutex);
    if (version && cachedVersion == version && cachedRecords) return cachedRecords;
  }
  std::vector<std::string> texts;
  DataHelper::fetchMediaInfo(texts);
  auto records = std::make_shared<const MediaRecords>(std::move(texts));
  // Read again afterwards: a file changed while it was read is not kept.
  if (version && versionOf(path) == version) remember(version, records);
  return records;
}

std::shared_ptr<const MediaRecords> MediaRecords::save(std::vector<std::string> texts, bool* ok) {
  auto records = std::make_shared<const MediaRecords>(std::move(texts));
  const bool written = DataHelper::saveMediaInfo(records->texts());
  remember(written ? versionOf(DataHelper::recordFilePath()) : std::nullopt, records);
  if (ok) *ok = written;
  return records;
}
