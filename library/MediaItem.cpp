/*
 * Turns a media item's playback state into one comma-separated record of 17 fields, with the
 * item's key ninth, and reads that record back. It loads the record from the media factory by key.
 * The key may itself hold commas, so readers count eight fields from the front and eight from the
 * back and take whatever lies between as the key. Lock handling is passed to ItemLocks using the
 * item's media path.
 */
#include "library/MediaItem.h"

#include <vector>

#include "app/DataHelper.h"
#include "library/ItemLocks.h"
#include "library/MediaFactory.h"
#include "platform/base/Format.h"
#include "platform/base/StringUtil.h"

namespace {

// Every field between commas, empty ones included.
std::vector<std::string_view> splitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  fields.reserve(17);
  size_t start = 0;
  for (;;) {
    // Text without commas yields one field, and empty text yields one empty field; "a,,b" yields
    // three fields.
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

}  // namespace

std::string MediaItem::timeLabel(std::int64_t seconds) {
  const std::int64_t h = seconds / 3600;
  const std::int64_t r = seconds - 3600 * h;
  const std::int64_t m = r / 60;
  const std::int64_t sec = r - 60 * m;
  // 3725 s gives h 1, m 2, sec 5 and "1:2:05", while 125 s gives "2:05". The hour form is used
  // once the magnitude reaches an hour.
  if (seconds >= 3600 || seconds <= -3600) return base::stringWithFormat("%d:%d:%02d", h, m, sec);
  return base::stringWithFormat("%d:%02d", m, sec);
}

std::string MediaItem::currentLocation() const { return timeLabel(currentTime_); }
std::string MediaItem::remainLength() const { return timeLabel(static_cast<std::int64_t>(totalTime_) - currentTime_); }
std::string MediaItem::totalLength() const { return timeLabel(totalTime_); }

std::string MediaItem::keyForPath(const Text& path) {
  if (!path) return "(null)";
  std::string key;
  key.reserve(path->size());
  // Slashes are dropped, so "/a/b.mp4" gives the key "ab.mp4".
  for (char c : *path)
    if (c != '/') key += c;
  return key;
}

std::string MediaItem::getInfoString() const {
  // Format always writes numbers in the C locale.
  return base::stringWithFormat("%d,%d,%d,%d,%d,%d,%d,%d,%@,%@,%@,%@,%d,%d,%d,%d,%f", width_, height_, currentTime_,
                                totalTime_, videoValid_, audioValid_, canUseDefault_, isPrivate_, key(), audioInfo_,
                                videoInfo_, encoding_, audioIndex_, subtitleIndex_, videoIndex_, ishw_, subtitleDelay_);
}

std::optional<MediaItem::Record> MediaItem::parseInfoString(std::string_view text) {
  const std::vector<std::string_view> f = splitFields(text);
  const size_t n = f.size();
  // Fewer than 17 fields cannot hold the fixed eight fields at each end plus a key.
  if (n < 17) return std::nullopt;
  auto num = [](std::string_view field) { return base::str::intValue(field); };
  Record r;
  r.width = num(f[0]);
  r.height = num(f[1]);
  r.currentTime = num(f[2]);
  r.totalTime = num(f[3]);
  r.videoValid = num(f[4]);
  r.audioValid = num(f[5]);
  r.canUseDefault = num(f[6]);
  r.isPrivate = num(f[7]);
  // Extra commas belong to the key: the three texts after it come from
  // the program's own probe and never hold one.
  r.key = joinFields(f, 8, n - 8);
  // The tail is counted from the end. With 18 fields, the key is fields 8 and 9 joined and
  // audioInfo is field 10.
  r.audioInfo = std::string(f[n - 8]);
  r.videoInfo = std::string(f[n - 7]);
  r.encoding = std::string(f[n - 6]);
  r.audioIndex = num(f[n - 5]);
  r.subtitleIndex = num(f[n - 4]);
  r.videoIndex = num(f[n - 3]);
  r.ishw = num(f[n - 2]);
  r.subtitleDelay = base::str::floatValue(f[n - 1]);
  return r;
}

std::optional<std::string> MediaItem::keyOfInfoString(std::string_view text) {
  const std::vector<std::string_view> f = splitFields(text);
  if (f.size() < 9) return std::nullopt;
  // With 9 to 16 fields, only field 8 is taken as the key. From 17 fields on, the key is read the
  // same way parseInfoString reads it.
  if (f.size() < 17) return std::string(f[8]);
  return joinFields(f, 8, f.size() - 8);
}

std::optional<std::string_view> MediaItem::keyOfFullInfoString(std::string_view text) {
  // The key runs from after the 8th comma to the 8th comma from the end.
  size_t begin = 0;
  for (int i = 0; i < 8; ++i) {
    const size_t comma = text.find(',', begin);
    if (comma == std::string_view::npos) return std::nullopt;
    begin = comma + 1;
  }
  size_t end = text.size();
  for (int i = 0; i < 8; ++i) {
    if (end == 0) return std::nullopt;
    const size_t comma = text.rfind(',', end - 1);
    // A backward comma before begin means the two counts overlap. 15 commas leave no room for a
    // key; 16 give a key that may be empty. The result is a view into text, so text must outlive
    // it.
    if (comma == std::string_view::npos || comma < begin) return std::nullopt;
    end = comma;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string> MediaItem::infoStringWithKey(std::string_view text, std::string_view key) {
  const std::vector<std::string_view> f = splitFields(text);
  const size_t n = f.size();
  if (n < 17) return std::nullopt;
  // The eight leading and eight trailing fields are copied unchanged around the new key. The key
  // may hold commas because the readers count from both ends.
  std::string out = joinFields(f, 0, 8);
  out += ',';
  out.append(key);
  out += ',';
  out += joinFields(f, n - 8, n);
  return out;
}

// Copies every field but the key into the item. With currentTime 95 and totalTime 100, 95 + 5
// reaches 100, so currentTime is reset to 0.
void MediaItem::applyRecord(const Record& r) {
  width_ = r.width;
  height_ = r.height;
  currentTime_ = r.currentTime;
  totalTime_ = r.totalTime;
  videoValid_ = r.videoValid;
  audioValid_ = r.audioValid;
  canUseDefault_ = r.canUseDefault;
  isPrivate_ = r.isPrivate;
  audioInfo_ = r.audioInfo;
  videoInfo_ = r.videoInfo;
  encoding_ = r.encoding;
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
  // Without a factory, the item keeps its defaults. With one, an item whose key has no usable
  // record is added to the factory's used items, and an item that has a record is not.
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
  // These three fields are cleared first so a failed lookup leaves them zero. Every other field
  // keeps its earlier value.
  videoValid_ = 0;
  audioValid_ = 0;
  subtitleDelay_ = 0;
  const std::string* record = library.recordForKey(key());
  if (!record) return false;
  std::optional<Record> parsed = parseInfoString(*record);
  if (!parsed) return false;
  applyRecord(*parsed);
  return true;
}

void MediaItem::setPassword(const std::string& password) {
  // Without a media path, setting and removing a password do nothing, and the checks answer false.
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
