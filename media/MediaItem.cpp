#include "media/MediaItem.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <vector>

#include "app/DataHelper.h"
#include "media/ItemLocks.h"
#include "media/MediaFactory.h"
#include "platform/base/Format.h"
#include "platform/base/StringUtil.h"

namespace {

// Every field between commas, empty ones included.
std::vector<std::string_view> splitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  fields.reserve(17);
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string joinFields(const std::vector<std::string_view>& fields, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += ',';
    out.append(fields[i]);
  }
  return out;
}

// A full record text cut into its 8 fields before the key, the key and its
// 8 fields after, as views into the text: what every scan reads for each
// file, so it is found without allocating. Extra commas belong to the key:
// the three texts after it come from the program's own probe and never
// hold one.
struct RecordFields {
  std::array<std::string_view, 8> head;
  std::string_view key;
  std::array<std::string_view, 8> tail;
};

std::optional<RecordFields> recordFields(std::string_view text) {
  RecordFields f;
  size_t begin = 0;
  for (std::string_view& field : f.head) {
    const size_t comma = text.find(',', begin);
    if (comma == std::string_view::npos) return std::nullopt;
    field = text.substr(begin, comma - begin);
    begin = comma + 1;
  }
  size_t end = text.size();
  for (size_t i = f.tail.size(); i-- > 0;) {
    // The key's own comma must lie past the last field before it.
    const void* found = end > begin ? ::memrchr(text.data() + begin, ',', end - begin) : nullptr;
    if (!found) return std::nullopt;
    const size_t comma = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    f.tail[i] = text.substr(comma + 1, end - comma - 1);
    end = comma;
  }
  f.key = text.substr(begin, end - begin);
  return f;
}

// The record's fields; the key is left empty unless asked for.
MediaItem::Record recordOf(const RecordFields& f, bool withKey) {
  auto num = [](std::string_view field) { return base::str::intValue(field); };
  MediaItem::Record r;
  r.width = num(f.head[0]);
  r.height = num(f.head[1]);
  r.currentTime = num(f.head[2]);
  r.totalTime = num(f.head[3]);
  r.videoValid = num(f.head[4]);
  r.audioValid = num(f.head[5]);
  r.canUseDefault = num(f.head[6]);
  r.isPrivate = num(f.head[7]);
  if (withKey) r.key = std::string(f.key);
  r.audioInfo = std::string(f.tail[0]);
  r.videoInfo = std::string(f.tail[1]);
  r.encoding = std::string(f.tail[2]);
  r.audioIndex = num(f.tail[3]);
  r.subtitleIndex = num(f.tail[4]);
  r.videoIndex = num(f.tail[5]);
  r.ishw = num(f.tail[6]);
  r.subtitleDelay = base::str::floatValue(f.tail[7]);
  return r;
}

// keyForPath written into out, which keeps its buffer from one item to the
// next.
void writeKeyForPath(const MediaItem::Text& path, std::string& out) {
  out.clear();
  if (!path) {
    out = "(null)";
    return;
  }
  // Whole runs between slashes at a time: a path is mostly such runs.
  const std::string_view rest = *path;
  out.reserve(rest.size());
  for (size_t start = 0; start < rest.size();) {
    const size_t slash = std::min(rest.find('/', start), rest.size());
    out.append(rest, start, slash - start);
    start = slash + 1;
  }
}

}  // namespace

std::string MediaItem::timeLabel(std::int64_t seconds) {
  const std::int64_t h = seconds / 3600;
  const std::int64_t r = seconds - 3600 * h;
  const std::int64_t m = r / 60;
  const std::int64_t sec = r - 60 * m;
  if (seconds >= 3600 || seconds <= -3600) return base::stringWithFormat("%d:%d:%02d", h, m, sec);
  return base::stringWithFormat("%d:%02d", m, sec);
}

std::string MediaItem::currentLocation() const { return timeLabel(currentTime_); }
std::string MediaItem::remainLength() const { return timeLabel(static_cast<std::int64_t>(totalTime_) - currentTime_); }
std::string MediaItem::totalLength() const { return timeLabel(totalTime_); }

std::string MediaItem::keyForPath(const Text& path) {
  std::string key;
  writeKeyForPath(path, key);
  return key;
}

std::string MediaItem::getInfoString() const {
  // Format always writes numbers in the C locale.
  return base::stringWithFormat("%d,%d,%d,%d,%d,%d,%d,%d,%@,%@,%@,%@,%d,%d,%d,%d,%f", width_, height_, currentTime_,
                                totalTime_, videoValid_, audioValid_, canUseDefault_, isPrivate_, key(), audioInfo_,
                                videoInfo_, encoding_, audioIndex_, subtitleIndex_, videoIndex_, ishw_, subtitleDelay_);
}

std::optional<MediaItem::Record> MediaItem::parseInfoString(std::string_view text) {
  const std::optional<RecordFields> fields = recordFields(text);
  if (!fields) return std::nullopt;
  return recordOf(*fields, true);
}

std::optional<std::string> MediaItem::keyOfInfoString(std::string_view text) {
  const std::vector<std::string_view> f = splitFields(text);
  if (f.size() < 9) return std::nullopt;
  if (f.size() < 17) return std::string(f[8]);
  return joinFields(f, 8, f.size() - 8);
}

std::optional<std::string_view> MediaItem::keyOfFullInfoString(std::string_view text) {
  const std::optional<RecordFields> fields = recordFields(text);
  if (!fields) return std::nullopt;
  return fields->key;
}

std::optional<std::string> MediaItem::infoStringWithKey(std::string_view text, std::string_view key) {
  const std::vector<std::string_view> f = splitFields(text);
  const size_t n = f.size();
  if (n < 17) return std::nullopt;
  std::string out = joinFields(f, 0, 8);
  out += ',';
  out.append(key);
  out += ',';
  out += joinFields(f, n - 8, n);
  return out;
}

void MediaItem::applyRecord(Record r) {
  width_ = r.width;
  height_ = r.height;
  currentTime_ = r.currentTime;
  totalTime_ = r.totalTime;
  videoValid_ = r.videoValid;
  audioValid_ = r.audioValid;
  canUseDefault_ = r.canUseDefault;
  isPrivate_ = r.isPrivate;
  audioInfo_ = std::move(r.audioInfo);
  videoInfo_ = std::move(r.videoInfo);
  encoding_ = std::move(r.encoding);
  audioIndex_ = r.audioIndex;
  subtitleIndex_ = r.subtitleIndex;
  videoIndex_ = r.videoIndex;
  ishw_ = 0;  // the stored choice is not restored
  subtitleDelay_ = r.subtitleDelay;
  seekTime_ = 0;
  // Played to within 5 s of the end: start again from the beginning.
  if (static_cast<std::int64_t>(currentTime_) + 5 >= totalTime_) currentTime_ = 0;
}

std::shared_ptr<MediaItem> MediaItem::getTmpMediaItemWithPath(const std::string& path) {
  auto item = std::make_shared<MediaItem>();
  item->setItemName(path);
  item->setMediaPath(path);
  MediaFactory* factory = DataHelper::getMediaFactory();
  if (!factory) return item;
  if (!item->getInfoFromStorage(*factory)) factory->usedMediaItems().push_back(item);
  return item;
}

bool MediaItem::getInfoFromStorage() {
  const MediaFactory* library = DataHelper::getMediaFactory();
  if (!library) {
    videoValid_ = 0;
    audioValid_ = 0;
    subtitleDelay_ = 0;
    return false;
  }
  return getInfoFromStorage(*library);
}

bool MediaItem::getInfoFromStorage(const MediaFactory& library) {
  videoValid_ = 0;
  audioValid_ = 0;
  subtitleDelay_ = 0;
  // A scan looks up every file's record: one buffer serves all the keys.
  thread_local std::string key;
  writeKeyForPath(mediaPath_, key);
  const std::string* record = library.recordForKey(key);
  if (!record) return false;
  const std::optional<RecordFields> fields = recordFields(*record);
  if (!fields) return false;
  applyRecord(recordOf(*fields, false));
  return true;
}

void MediaItem::setPassword(const std::string& password) {
  if (!mediaPath_) return;
  ItemLocks::setPassword(*mediaPath_, password);
}

bool MediaItem::verifyPassword(const std::string& text) const {
  return mediaPath_ && ItemLocks::verifyPassword(*mediaPath_, text);
}

void MediaItem::removePassword() {
  if (!mediaPath_) return;
  ItemLocks::removePassword(*mediaPath_);
}

bool MediaItem::hasSetPrivate() const { return mediaPath_ && ItemLocks::isLocked(*mediaPath_); }
