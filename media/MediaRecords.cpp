/*
 * Builds an unchanging, hash-indexed set of record texts and caches the set read or written last,
 * keyed by the records file's stat identity. load compares the file's current stat with the cached
 * one and reuses the cached set on a match; otherwise it fetches and indexes the texts and caches
 * them only if the stat is the same after reading. save indexes and writes texts, then caches them
 * under the written file's new stat, or empties the cache when the write failed.
 */
#include "media/MediaRecords.h"

#include <sys/stat.h>

#include <functional>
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

  // Inode, size and both timestamps to the nanosecond all count, so a file replaced by rename or
  // rewritten at the same size is a new version.
  bool operator==(const FileVersion& o) const {
    return path == o.path && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// nullopt when stat fails, as for a missing file; load then neither answers from nor fills the
// cache.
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
  // A nullopt version drops the records too, so a failed write leaves nothing load could match.
  cachedRecords = version ? std::move(records) : nullptr;
}

}  // namespace

MediaRecords::MediaRecords(std::vector<std::string> texts) : texts_(std::move(texts)) {
  // Smallest power of two from 16 up that is at least twice the text count: 20 texts give 16, 32,
  // then 64.
  size_t capacity = 16;
  while (capacity < 2 * texts_.size()) capacity *= 2;
  slots_.assign(capacity, Slot{0, kNoText, 0, 0});
  const size_t mask = capacity - 1;
  // Keeping i below kNoText lets every index fit a slot without meaning empty; texts without a
  // full key, or too long for a 32-bit offset, stay in texts_ but are never found.
  for (size_t i = 0; i < texts_.size() && i < kNoText; ++i) {
    const std::optional<std::string_view> key = MediaItem::keyOfFullInfoString(texts_[i]);
    if (!key || texts_[i].size() > UINT32_MAX) continue;
    const std::uint64_t hash = std::hash<std::string_view>{}(*key);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    size_t at = hash & mask;
    bool seen = false;
    for (; slots_[at].text != kNoText; at = (at + 1) & mask) {
      if (slots_[at].tag == tag && keyOf(slots_[at]) == *key) {
        seen = true;  // the first record of a key is the one found
        break;
      }
    }
    if (!seen)
      slots_[at] = {tag, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(key->data() - texts_[i].data()),
                    static_cast<std::uint32_t>(key->size())};
  }
}

const std::string* MediaRecords::find(std::string_view key) const {
  const std::uint64_t hash = std::hash<std::string_view>{}(key);
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  const size_t mask = slots_.size() - 1;
  // The probe always ends, because at most half the slots are filled, so an empty one is always
  // reached.
  for (size_t at = hash & mask; slots_[at].text != kNoText; at = (at + 1) & mask)
    if (slots_[at].tag == tag && keyOf(slots_[at]) == key) return &texts_[slots_[at].text];
  return nullptr;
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
  // The version is read after the write, so the next load of the unchanged file answers these
  // records.
  remember(written ? versionOf(DataHelper::recordFilePath()) : std::nullopt, records);
  if (ok) *ok = written;
  return records;
}
