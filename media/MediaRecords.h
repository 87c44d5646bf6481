#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The per-file record texts (MediaItem::getInfoString) in the order of the
// records file, with an index from key to the first full record of that
// key. Never changed once made, so every library that loaded the records
// file since it last changed shares one: the file is read and indexed once
// per change, not once per library. Main thread only.
class MediaRecords {
 public:
  explicit MediaRecords(std::vector<std::string> texts);
  MediaRecords(const MediaRecords&) = delete;
  MediaRecords& operator=(const MediaRecords&) = delete;

  const std::vector<std::string>& texts() const { return texts_; }
  // The first full record whose key is exactly key; null when none.
  const std::string* find(std::string_view key) const;

  // The records file's records (none when it is missing or damaged).
  static std::shared_ptr<const MediaRecords> load();
  // Writes texts to the records file atomically; what load answers from now
  // on. The records are answered whether or not the write succeeded
  // (logged); ok says which.
  static std::shared_ptr<const MediaRecords> save(std::vector<std::string> texts, bool* ok = nullptr);

 private:
  // Where a key lies in texts_, which never changes after the index is
  // built. A lookup reads one slot and then the text it names, which the
  // caller reads next anyway: a scan looks up every listed file.
  struct Slot {
    std::uint32_t tag;   // the high half of the key's hash
    std::uint32_t text;  // kNoText for an empty slot
    std::uint32_t keyStart, keyLength;
  };
  static constexpr std::uint32_t kNoText = UINT32_MAX;

  std::string_view keyOf(const Slot& slot) const {
    return std::string_view(texts_[slot.text]).substr(slot.keyStart, slot.keyLength);
  }

  std::vector<std::string> texts_;
  // Open addressing with linear probing; a power of two, at most half full.
  std::vector<Slot> slots_;
};
