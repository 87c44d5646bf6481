#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/PlayRequest.h"  // ItemKind, shared with the engine that plays items
#include "media/JItemData.h"

class MediaFactory;

// One entry of the media library: a file, a folder or a network stream
// (spItem kItemFile, kItemFolder, kItemStream), with what the player
// learned about it and where playback stopped. Shared by reference
// (std::shared_ptr) between the library's lists and the screens.
//
// Its state between runs is one line of 17 comma-separated fields, the
// record text (getInfoString):
//   width,height,currentTime,totalTime,videoValid,audioValid,canUseDefault,
//   isPrivate,key,audioInfo,videoInfo,encoding,audioIndex,subtitleIndex,
//   videoIndex,ishw,subtitleDelay
// where key is mediaPath with every "/" removed and a text never set is
// written "(null)".
class MediaItem : public JItemData {
 public:
  using Date = std::chrono::system_clock::time_point;
  using Text = std::optional<std::string>;

  // The fields of a record text, as read back.
  struct Record {
    int width = 0, height = 0, currentTime = 0, totalTime = 0;
    int videoValid = 0, audioValid = 0, canUseDefault = 0, isPrivate = 0;
    std::string key, audioInfo, videoInfo, encoding;
    int audioIndex = 0, subtitleIndex = 0, videoIndex = 0, ishw = 0;
    float subtitleDelay = 0;
  };

  const Text& mediaPath() const { return mediaPath_; }
  void setMediaPath(Text v) { mediaPath_ = std::move(v); }
  // Extra request headers for a network mediaPath ("Name: value\r\n"
  // lines, a credential for a protected share). Held for this play only:
  // never part of the record text, never logged.
  const std::string& httpHeaders() const { return httpHeaders_; }
  void setHttpHeaders(std::string v) { httpHeaders_ = std::move(v); }
  const Text& mediaSize() const { return mediaSize_; }
  void setMediaSize(Text v) { mediaSize_ = std::move(v); }
  const Text& parentFolder() const { return parentFolder_; }
  void setParentFolder(Text v) { parentFolder_ = std::move(v); }
  const Text& audioInfo() const { return audioInfo_; }
  void setAudioInfo(Text v) { audioInfo_ = std::move(v); }
  const Text& videoInfo() const { return videoInfo_; }
  void setVideoInfo(Text v) { videoInfo_ = std::move(v); }
  const Text& encoding() const { return encoding_; }
  void setEncoding(Text v) { encoding_ = std::move(v); }
  int seekTime() const { return seekTime_; }
  void setSeekTime(int v) { seekTime_ = v; }
  int width() const { return width_; }
  void setWidth(int v) { width_ = v; }
  int height() const { return height_; }
  void setHeight(int v) { height_ = v; }
  int currentTime() const { return currentTime_; }
  void setCurrentTime(int v) { currentTime_ = v; }
  int totalTime() const { return totalTime_; }
  void setTotalTime(int v) { totalTime_ = v; }
  int videoValid() const { return videoValid_; }
  void setVideoValid(int v) { videoValid_ = v; }
  int audioValid() const { return audioValid_; }
  void setAudioValid(int v) { audioValid_ = v; }
  int canUseDefault() const { return canUseDefault_; }
  void setCanUseDefault(int v) { canUseDefault_ = v; }
  int isPrivate() const { return isPrivate_; }
  void setIsPrivate(int v) { isPrivate_ = v; }
  int spItem() const { return spItem_; }
  void setSpItem(int v) { spItem_ = v; }
  int fileType() const { return fileType_; }
  void setFileType(int v) { fileType_ = v; }
  int fileSize() const { return fileSize_; }
  void setFileSize(int v) { fileSize_ = v; }
  int numberOfFiles() const { return numberOfFiles_; }
  void setNumberOfFiles(int v) { numberOfFiles_ = v; }
  int numberOfFolders() const { return numberOfFolders_; }
  void setNumberOfFolders(int v) { numberOfFolders_ = v; }
  const std::optional<Date>& modifiedDate() const { return modifiedDate_; }
  void setModifiedDate(std::optional<Date> v) { modifiedDate_ = v; }
  bool skipDefault() const { return skipDefault_; }
  void setSkipDefault(bool v) { skipDefault_ = v; }
  int audioIndex() const { return audioIndex_; }
  void setAudioIndex(int v) { audioIndex_ = v; }
  int subtitleIndex() const { return subtitleIndex_; }
  void setSubtitleIndex(int v) { subtitleIndex_ = v; }
  int videoIndex() const { return videoIndex_; }
  void setVideoIndex(int v) { videoIndex_ = v; }
  int ishw() const { return ishw_; }
  void setIshw(int v) { ishw_ = v; }
  float subtitleDelay() const { return subtitleDelay_; }
  void setSubtitleDelay(float v) { subtitleDelay_ = v; }

  // Time labels: "m:ss" below an hour, else "h:m:ss" (minutes unpadded),
  // with truncating division, so -65 s reads "-1:-5".
  std::string currentLocation() const;
  std::string remainLength() const;
  std::string totalLength() const;
  static std::string timeLabel(std::int64_t seconds);

  std::string getInfoString() const;

  // Loads this item's record from the application's media library
  // (DataHelper::getMediaFactory). videoValid, audioValid and subtitleDelay
  // are cleared first whatever happens; true when a record was found.
  bool getInfoFromStorage();
  bool getInfoFromStorage(const MediaFactory& library);
  // A new item for a path or address with its stored record loaded from
  // the application's media library; an item with no record is added to
  // the library's usedMediaItems so that the next save keeps its state.
  static std::shared_ptr<MediaItem> getTmpMediaItemWithPath(const std::string& path);
  // Copies a record's fields into the item (ishw and seekTime become 0; a
  // position within 5 s of the end becomes 0).
  void applyRecord(Record record);

  // The record key of a path: every "/" removed; "(null)" for no path.
  static std::string keyForPath(const Text& path);
  std::string key() const { return keyForPath(mediaPath_); }

  // A record text read back: fields 0-7 from the left and 12-16 from the
  // right, so a path holding "," still gives its own key (everything
  // between field 7 and the last three texts before field 12). nullopt for
  // a damaged text of fewer than 17 fields.
  static std::optional<Record> parseInfoString(std::string_view text);
  // The key a save compares: the parsed key of a full record, field 8 of a
  // shorter one, nullopt below 9 fields.
  static std::optional<std::string> keyOfInfoString(std::string_view text);
  // The key of a full record (17 fields or more, as parseInfoString reads
  // it) as a view into text; nullopt for a shorter one.
  static std::optional<std::string_view> keyOfFullInfoString(std::string_view text);
  // The same record text under another key; nullopt for a damaged text.
  static std::optional<std::string> infoStringWithKey(std::string_view text, std::string_view key);

  // The item's lock, a password hash kept in the user defaults under its
  // path inside the library root (ItemLocks). Locked exactly when a value
  // exists for it.
  void setPassword(const std::string& password);
  // Whether text is the item's password (false when it has none).
  bool verifyPassword(const std::string& text) const;
  void removePassword();
  bool hasSetPrivate() const;

 private:
  Text mediaPath_, mediaSize_, parentFolder_, audioInfo_, videoInfo_, encoding_;
  int seekTime_ = 0, width_ = 0, height_ = 0, currentTime_ = 0, totalTime_ = 0;
  int videoValid_ = 0, audioValid_ = 0, canUseDefault_ = 0, isPrivate_ = 0;
  int spItem_ = kItemFile, fileType_ = 0, fileSize_ = 0, numberOfFiles_ = 0, numberOfFolders_ = 0;
  std::optional<Date> modifiedDate_;
  bool skipDefault_ = false;
  int audioIndex_ = 0, subtitleIndex_ = 0, videoIndex_ = 0, ishw_ = 0;
  float subtitleDelay_ = 0;
  std::string httpHeaders_;
};
