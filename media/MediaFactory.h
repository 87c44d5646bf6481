#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "media/MediaFolder.h"
#include "media/MediaRecords.h"
#include "platform/base/FileManager.h"
#include "media/MediaItem.h"
#include "app/MediaStore.h"

// Told when the media library's list changed.
class MediaFactoryDelegate {
 public:
  virtual ~MediaFactoryDelegate() = default;
  virtual void MediaDataUpdated() = 0;
};

// The media library: scans one folder of the library root into sorted
// MediaItems with kinds and icons, loads and saves the per-file records
// (the "record" file), keeps the favourite streams (the "savedstream" file),
// builds the folder tree for the move picker and creates and moves entries.
//
// Every path it writes stays inside the library root and nothing is ever
// replaced. Main thread only.
class MediaFactory : public MediaStore {
 public:
  using ItemList = std::vector<std::shared_ptr<MediaItem>>;
  using FolderList = std::vector<std::shared_ptr<MediaFolder>>;
  using StreamMap = std::map<std::string, std::string>;

  MediaFactory() = default;
  MediaFactory(const MediaFactory&) = delete;
  MediaFactory& operator=(const MediaFactory&) = delete;

  ItemList& mediaItems() { return mediaItems_; }
  void setMediaItems(ItemList items) { mediaItems_ = std::move(items); }
  ItemList& usedMediaItems() { return usedMediaItems_; }
  void setUsedMediaItems(ItemList items) { usedMediaItems_ = std::move(items); }
  // Stream name to address, in the clear.
  StreamMap& savedStreams() { return savedStreams_; }
  void setSavedStreams(StreamMap streams) { savedStreams_ = std::move(streams); }
  // The records, once the first scan loaded them (empty before).
  const std::vector<std::string>& mediaInfos() const;
  void setMediaInfos(std::vector<std::string> records);
  const std::vector<std::string>& stFiles() const { return stFiles_; }
  // The first of stFiles whose path contains mediaPath without its
  // extension; "" when none (and for a path that is only an extension).
  std::string subtitleFileFor(const std::string& mediaPath) const;
  void setStFiles(std::vector<std::string> files) { stFiles_ = std::move(files); }
  const FolderList& folderItems() const { return folderItems_; }
  void setFolderItems(FolderList folders) { folderItems_ = std::move(folders); }
  MediaFactoryDelegate* mfDel() const { return mfDel_; }
  void setMfDel(MediaFactoryDelegate* delegate) { mfDel_ = delegate; }  // not owned
  const std::string& preDirectory() const { return preDirectory_; }
  void setPreDirectory(std::string directory) { preDirectory_ = std::move(directory); }

  // Scans directory (the library root when nullopt). flag is passed on to
  // startDecodeImages and changes nothing.
  void initMedias_withDirectory(int flag, const std::optional<std::string>& directory);
  // Loads the record of every file item, then tells the delegate.
  void startDecodeImages(int flag);
  // Counts the direct entries of a folder item's directory, whose
  // attributes a listing just gave: the counts of an earlier listing serve
  // while the folder is unchanged since (FolderCounts).
  void getInfoOfSubItems(MediaItem& folder, const base::FileAttributes& attributes) const;
  // Rebuilds folderItems: the root, then folders to depth 4 below it, each
  // followed by its own subfolders; a level is not entered once more than
  // 50 folders are listed. Called with the root and level 1.
  void scanAllFolders_withLevel(const std::string& directory, int level);
  // Puts the records of usedMediaItems (files and folders) into mediaInfos
  // and writes the records file; false when the write failed.
  bool saveMediaInfos() override;

  void readFavedStreamFromFile();
  bool saveFavedStreamToFile();

  // Marks an entry for backup tools as the "usebackup" setting says; true
  // when the mark was written. Links are never marked.
  bool addSkipBackupAttributeToItemAtURL(const std::string& path) const;

  // New folder name in preDirectory, then a rescan of preDirectory. false
  // for an unsafe name or a failure.
  bool createDirectory(const std::string& name);
  // Moves (deleteSource) or copies source into targetFolder under its own
  // name. false when refused or failed; both places are then unchanged.
  bool moveFile_to_deleteSource(const std::string& source, const std::string& targetFolder, bool deleteSource);
  void refreshCurrentDirectory() override;
  MediaFactory* mediaFactory() override { return this; }
  bool createNewFile_deleteSource(const std::string& source, bool deleteSource);
  void moveFileFromFolder_toFolder(const std::string& fromFolder, const std::string& toFolder);

  // Records following a move, as pairs of old and new record keys.
  using KeyMoves = std::vector<std::pair<std::string, std::string>>;
  // Writes a copy of each old key's record under its new key (replacing
  // any record the new key had) and saves the records file. Answers the
  // records as they were before, or null when no record was copied.
  std::shared_ptr<const MediaRecords> copyRecords(const KeyMoves& moves);
  // Makes records the library's records again and saves them.
  void restoreRecords(std::shared_ptr<const MediaRecords> records);
  // Removes every record of these keys and saves the records file.
  void dropRecords(const std::vector<std::string>& keys);
  // The listed and used items at from or below it, and the subtitle files
  // of the folder, take the same places below to.
  void followMove(const std::string& from, const std::string& to);

  // The record a file of that key loads: the first full record whose key
  // is exactly key; null when none.
  const std::string* recordForKey(const std::string& key) const;

  // Scan rules, public for tests.
  struct FileKind {
    int fileType;
    const char* icon;
  };
  static FileKind fileKindForName(std::string_view name);
  // Files the library keeps out of the list.
  static bool isHiddenName(std::string_view name);
  static bool isSubtitleName(std::string_view name);
  // "1023 B", "2 K", "3 M", "3.00 G".
  static std::string sizeLabel(float bytes);
  // A size as the list's int: the float value truncated, 2147483647 from
  // 2 GiB up.
  static int fileSizeValue(std::uint64_t bytes);
  // Stable sort by name (0), size (1), extension (2) or date (3); any other
  // type keeps the order.
  static void sortItems(ItemList& items, int sortType);
  // A name a new folder or moved entry may have: not empty, no "/" or NUL,
  // not "." or "..".
  static bool isSafeEntryName(std::string_view name);

  // The favourites file's scrambling: each byte of the address's UTF-8
  // form combined with a one-byte mask; applying it twice gives the
  // address back.
  static std::string scrambleAddress(std::string_view address);

  static std::string favouritesFilePath();

 private:
  void ensureRecordsLoaded();
  // Real path of the library root, and whether path (which must exist)
  // lies inside it.
  bool insideLibrary(const std::string& path, std::string* realPath = nullptr) const;

  ItemList mediaItems_;
  ItemList usedMediaItems_;
  StreamMap savedStreams_;
  // Shared with every library that loaded the same version of the file.
  std::shared_ptr<const MediaRecords> records_;
  std::vector<std::string> stFiles_;
  FolderList folderItems_;
  MediaFactoryDelegate* mfDel_ = nullptr;
  std::string preDirectory_;
};
