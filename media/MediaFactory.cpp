#include "media/MediaFactory.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <unordered_map>

#include "app/DataHelper.h"
#include "app/FileBrowserState.h"
#include "media/EntryMove.h"
#include "media/FolderCounts.h"
#include "platform/base/FileManager.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/Path.h"
#include "platform/base/PropertyListFile.h"
#include "platform/base/StringUtil.h"

namespace {

const base::Logger log("library/media");

// The favourites file's scrambling mask. Below 0x20, so printable ASCII
// stays printable ASCII and an ordinary address stays a plain text value.
constexpr unsigned char kStreamMask = 0x1A;

// Names the library itself keeps in the root.
constexpr std::string_view kRecordName = "record";
constexpr std::string_view kFavouritesName = "savedstream";

bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         base::str::equalsIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

bool hasExtension(std::string_view name, std::initializer_list<std::string_view> extensions) {
  for (std::string_view ext : extensions)
    if (name.size() > ext.size() && name[name.size() - ext.size() - 1] == '.' && endsWithIgnoringCase(name, ext))
      return true;
  return false;
}

std::optional<std::string> realPathOf(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::string libraryRootReal() {
  const std::string home = DataHelper::getHomeDirectory();
  return realPathOf(home).value_or(home);
}

enum class EntryKind { Directory, File };

struct Entry {
  EntryKind kind;
  bool isLink;
  base::FileAttributes attributes;
};

// An entry of a listed folder as the library sees it: itself, or a link
// only when it resolves to something inside the library root (then as its
// target). Only folders and regular files: opening a pipe or device to
// probe or play it could block for ever. rootReal: the library root's real
// path, found at the first link of a listing (most have none).
std::optional<Entry> inspect(const base::DirectoryEntry& listed, const std::string& path,
                             std::optional<std::string>& rootReal) {
  base::FileAttributes attributes = listed.attributes;
  bool isLink = false;
  if (attributes.type == base::FileType::Symlink) {
    const std::optional<std::string> target = realPathOf(path);
    if (target && !rootReal) rootReal = libraryRootReal();
    if (!target || !base::path::isInside(*target, *rootReal)) return std::nullopt;
    const auto targetAttributes = base::FileManager::defaultManager().attributesOfItem(*target);
    if (!targetAttributes) return std::nullopt;
    attributes = *targetAttributes;
    isLink = true;
  }
  if (attributes.type != base::FileType::Directory && attributes.type != base::FileType::Regular) return std::nullopt;
  return Entry{attributes.type == base::FileType::Directory ? EntryKind::Directory : EntryKind::File, isLink,
               attributes};
}

// Entries of one library root seen carrying the backup mark, by inode: the
// device, the inode's change and birth times then, and the mark. Kept for
// the whole run, whichever library scanned them; forgotten as a whole past
// a bound or when the root changes. Main thread only.
struct BackupMark {
  std::uint64_t device;
  std::chrono::system_clock::time_point changeDate, creationDate;
  bool excluded;
};
struct BackupMarks {
  std::string root;
  std::unordered_map<std::uint64_t, BackupMark> byInode;
};
constexpr size_t kMaxBackupMarks = 200000;
BackupMarks backupMarks;

// Gives a listed entry the backup mark the setting asks for. Any change to
// the mark changes the inode's change time, so an entry seen unchanged
// since it was found marked needs no look at all: the attribute is read
// once per entry and run, and written only where it must change.
void markForBackup(const std::string& root, const std::string& path, const base::FileAttributes& attributes,
                   bool excluded) {
  if (backupMarks.root != root || backupMarks.byInode.size() >= kMaxBackupMarks) {
    backupMarks.byInode.clear();
    backupMarks.root = root;
  }
  const auto known = backupMarks.byInode.find(attributes.inode);
  if (known != backupMarks.byInode.end() && known->second.device == attributes.device &&
      known->second.changeDate == attributes.changeDate && known->second.creationDate == attributes.creationDate &&
      known->second.excluded == excluded)
    return;
  if (!base::FileManager::defaultManager().setExcludedFromBackup(path, excluded)) return;
  backupMarks.byInode[attributes.inode] = {attributes.device, attributes.changeDate, attributes.creationDate, excluded};
}

// Entry counts of the folders listed so far, by any library. Main thread
// only.
FolderCounts folderCounts;

// Case-folded UTF-16 form of a name, so that comparisons ignore case the
// way the list's users expect, beyond ASCII too.
std::u16string foldedName(std::string_view utf8) {
  if (utf8.empty()) return {};
  std::u16string units(utf8.size(), u'\0');  // never more units than bytes
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::u16string(utf8.begin(), utf8.end());
  std::u16string folded(static_cast<size_t>(length) * 3 + 1, u'\0');  // folding can triple a unit
  status = U_ZERO_ERROR;
  const int32_t foldedLength = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), units.data(), length,
                                             U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return units.substr(0, static_cast<size_t>(length));
  folded.resize(static_cast<size_t>(foldedLength));
  return folded;
}

// foldedName(utf8) added to the end of out.
void appendFoldedName(std::string_view utf8, std::u16string& out) {
  // Plain ASCII, most names, folds to its lower case: no conversion needed.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char c : utf8) out.push_back(static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return;
  }
  out += foldedName(utf8);
}

// Well-formed UTF-8 without control characters: what a text value of the
// favourites file can carry through XML and back.
bool isStorableText(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      if (c < 0x20) return false;
      ++i;
      continue;
    }
    size_t extra;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= bytes.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

// ---- rules -----------------------------------------------------------------

MediaFactory::FileKind MediaFactory::fileKindForName(std::string_view name) {
  if (hasExtension(name, {"mov"})) return {8, "Iconmov.png"};
  if (hasExtension(name, {"mp4"})) return {5, "Iconmp4.png"};
  if (hasExtension(name, {"rmvb", "rm"})) return {4, "Iconrmvb.png"};
  if (hasExtension(name, {"avi"})) return {3, "Iconavi.png"};
  if (hasExtension(name, {"wmv"})) return {6, "Iconwmv.png"};
  if (hasExtension(name, {"mp3"})) return {7, "Iconmp3.png"};
  if (isSubtitleName(name)) return {9, "Iconfile.png"};
  return {10, "Iconfile.png"};
}

bool MediaFactory::isHiddenName(std::string_view name) {
  return hasExtension(name, {"sqlite", "rsub", "plist"}) || name == "tvdata" || name == "radiodata" ||
         name == kFavouritesName || name == kRecordName || (!name.empty() && name.front() == '.');
}

bool MediaFactory::isSubtitleName(std::string_view name) { return hasExtension(name, {"srt", "ass", "ssa"}); }

std::string MediaFactory::sizeLabel(float bytes) {
  const double s = bytes;
  double value = s / 1073741824.0;
  std::string_view unit = " G";
  int decimals = 2;
  if (s < 1024.0) {
    value = s, unit = " B", decimals = 0;
  } else if (s < 1048576.0) {
    value = s / 1024.0, unit = " K", decimals = 0;
  } else if (s < 1073741824.0) {
    value = s / 1048576.0, unit = " M", decimals = 0;
  }
  // Rounded as printf's "%.0f"/"%.2f" rounds, without its format parsing:
  // every file of every scan gets a label. A float's largest value in G
  // has 30 digits before the point.
  char digits[64];
  const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  std::string label(digits, written.ptr);
  label += unit;
  return label;
}

int MediaFactory::fileSizeValue(std::uint64_t bytes) {
  const float f = static_cast<float>(bytes);
  if (f >= 2147483648.0f) return INT_MAX;
  return static_cast<int>(f);
}

bool MediaFactory::isSafeEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

void MediaFactory::sortItems(ItemList& items, int sortType) {
  if (items.size() < 2 || sortType < 0 || sortType > 3) return;
  // Every item's folded name (or extension), one after another in one
  // buffer: a scan sorts every file it lists.
  std::u16string texts;
  struct Keyed {
    size_t begin, size;
    size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const size_t begin = texts.size();
    if (sortType == 0 || sortType == 2) {
      const std::optional<std::string>& name = items[i]->itemName();
      const std::string_view text = name ? std::string_view(*name) : std::string_view();
      if (sortType == 0)
        appendFoldedName(text, texts);
      else
        appendFoldedName(base::path::pathExtension(text), texts);
    }
    keyed.push_back({begin, texts.size() - begin, i});
  }
  auto text = [&texts](const Keyed& k) { return std::u16string_view(texts).substr(k.begin, k.size); };
  // Stable: equal entries keep the directory's order.
  auto before = [&](const Keyed& a, const Keyed& b) {
    switch (sortType) {
      case 1:
        return items[a.index]->fileSize() < items[b.index]->fileSize();
      case 3: {
        const auto& da = items[a.index]->modifiedDate();
        const auto& db = items[b.index]->modifiedDate();
        if (!db) return false;
        return !da || *da < *db;
      }
      default:
        return text(a) < text(b);
    }
  };
  // A folder is listed in byte order, which is often already the order
  // asked for: then nothing moves.
  if (std::is_sorted(keyed.begin(), keyed.end(), before)) return;
  std::stable_sort(keyed.begin(), keyed.end(), before);
  ItemList sorted;
  sorted.reserve(items.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(items[k.index]));
  items = std::move(sorted);
}

std::string MediaFactory::scrambleAddress(std::string_view address) {
  std::string out(address);
  for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ kStreamMask);
  return out;
}

std::string MediaFactory::favouritesFilePath() {
  return base::path::appendingPathComponent(DataHelper::getHomeDirectory(), kFavouritesName);
}

// ---- records ---------------------------------------------------------------

const std::vector<std::string>& MediaFactory::mediaInfos() const {
  static const std::vector<std::string> none;
  return records_ ? records_->texts() : none;
}

void MediaFactory::setMediaInfos(std::vector<std::string> records) {
  records_ = std::make_shared<const MediaRecords>(std::move(records));
}

void MediaFactory::ensureRecordsLoaded() {
  if (!records_) records_ = MediaRecords::load();
}

const std::string* MediaFactory::recordForKey(const std::string& key) const {
  return records_ ? records_->find(key) : nullptr;
}

bool MediaFactory::saveMediaInfos() {
  ensureRecordsLoaded();
  std::vector<std::string> records = records_->texts();
  std::vector<char> alive(records.size(), 1);
  // Positions of the records of each key, in list order; a record of fewer
  // than 9 fields has no key and is simply kept.
  std::unordered_map<std::string, std::vector<size_t>> byKey;
  byKey.reserve(records.size() + usedMediaItems_.size());
  for (size_t i = 0; i < records.size(); ++i)
    if (std::optional<std::string> key = MediaItem::keyOfInfoString(records[i])) byKey[*key].push_back(i);

  for (const auto& item : usedMediaItems_) {
    if (!item || (item->spItem() != kItemFile && item->spItem() != kItemFolder)) continue;
    const auto found = byKey.find(item->key());
    if (found != byKey.end()) {
      const std::vector<size_t>& positions = found->second;
      const auto first = std::find_if(positions.begin(), positions.end(), [&](size_t p) { return alive[p]; });
      if (first != positions.end()) {
        // The first record of the key goes, and any identical copy of it.
        const std::string victim = records[*first];
        for (size_t p : positions)
          if (alive[p] && records[p] == victim) alive[p] = 0;
      }
    }
    std::string text = item->getInfoString();
    if (std::optional<std::string> key = MediaItem::keyOfInfoString(text)) byKey[*key].push_back(records.size());
    records.push_back(std::move(text));
    alive.push_back(1);
  }

  std::vector<std::string> kept;
  kept.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i)
    if (alive[i]) kept.push_back(std::move(records[i]));
  bool written = false;
  records_ = MediaRecords::save(std::move(kept), &written);
  return written;
}

std::shared_ptr<const MediaRecords> MediaFactory::copyRecords(const KeyMoves& moves) {
  ensureRecordsLoaded();
  std::vector<std::string> copies;
  std::unordered_set<std::string> replaced;
  for (const auto& [from, to] : moves) {
    if (from == to) continue;
    const std::string* record = recordForKey(from);
    if (!record) continue;
    if (std::optional<std::string> copy = MediaItem::infoStringWithKey(*record, to)) {
      copies.push_back(std::move(*copy));
      replaced.insert(to);
    }
  }
  if (copies.empty()) return nullptr;
  std::shared_ptr<const MediaRecords> before = records_;
  // A record the new key had belongs to an entry that is gone: the moved
  // entry's record takes its place.
  std::vector<std::string> texts;
  texts.reserve(before->texts().size() + copies.size());
  for (const std::string& text : before->texts()) {
    const std::optional<std::string> key = MediaItem::keyOfInfoString(text);
    if (!key || !replaced.contains(*key)) texts.push_back(text);
  }
  for (std::string& copy : copies) texts.push_back(std::move(copy));
  records_ = MediaRecords::save(std::move(texts));
  return before;
}

void MediaFactory::restoreRecords(std::shared_ptr<const MediaRecords> records) {
  if (records) records_ = MediaRecords::save(records->texts());
}

void MediaFactory::dropRecords(const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  ensureRecordsLoaded();
  const std::unordered_set<std::string> dropped(keys.begin(), keys.end());
  std::vector<std::string> texts;
  texts.reserve(records_->texts().size());
  for (const std::string& text : records_->texts()) {
    const std::optional<std::string> key = MediaItem::keyOfInfoString(text);
    if (!key || !dropped.contains(*key)) texts.push_back(text);
  }
  if (texts.size() == records_->texts().size()) return;
  records_ = MediaRecords::save(std::move(texts));
}

void MediaFactory::followMove(const std::string& from, const std::string& to) {
  auto moved = [&](const std::string& path) -> std::optional<std::string> {
    if (path != from && !(path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/'))
      return std::nullopt;
    return to + path.substr(from.size());
  };
  for (ItemList* list : {&mediaItems_, &usedMediaItems_}) {
    for (const auto& item : *list) {
      if (!item || !item->mediaPath() || item->spItem() == kItemStream) continue;
      const std::optional<std::string> path = moved(*item->mediaPath());
      if (!path) continue;
      if (*item->mediaPath() == from) item->setItemName(base::path::lastPathComponent(*path));
      item->setMediaPath(*path);
    }
  }
  for (std::string& file : stFiles_)
    if (const std::optional<std::string> path = moved(file)) file = *path;
}

// ---- favourites ------------------------------------------------------------

void MediaFactory::readFavedStreamFromFile() {
  savedStreams_.clear();
  const std::string path = favouritesFilePath();
  base::Value value;
  std::string why;
  const base::PropertyListFile::Outcome outcome =
      base::PropertyListFile::load(path, base::Value::Type::Dictionary, value, why);
  if (outcome == base::PropertyListFile::Outcome::Missing) return;
  if (outcome != base::PropertyListFile::Outcome::Loaded) {
    log.warn("favourites file %s cannot be read (%s); no favourites", path.c_str(), why.c_str());
    return;
  }
  for (const auto& [name, stored] : *value.asDictionary()) {
    if (const std::string* text = stored.asString()) {
      savedStreams_[name] = scrambleAddress(*text);
    } else if (const base::Value::Data* data = stored.asData()) {
      savedStreams_[name] =
          scrambleAddress(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    } else {
      log.warn("favourite '%s' has no address; skipped", name.c_str());
    }
  }
}

bool MediaFactory::saveFavedStreamToFile() {
  base::Value::Dictionary stored;
  for (const auto& [name, address] : savedStreams_) {
    std::string scrambled = scrambleAddress(address);
    if (isStorableText(scrambled)) {
      stored.emplace(name, base::Value(std::move(scrambled)));
    } else {
      // Some characters outside ASCII scramble into bytes that are not
      // text; those addresses are kept as data, which reads back the same.
      stored.emplace(name, base::Value(base::Value::Data(scrambled.begin(), scrambled.end())));
    }
  }
  const std::string path = favouritesFilePath();
  std::string error;
  // Stream addresses may carry a user name and password: owner-only.
  if (!base::PropertyListFile::write(path, base::Value(std::move(stored)), 0600, &error)) {
    log.error("cannot write favourites file %s: %s", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// ---- scanning --------------------------------------------------------------

bool MediaFactory::addSkipBackupAttributeToItemAtURL(const std::string& path) const {
  return base::FileManager::defaultManager().setExcludedFromBackup(path, !DataHelper::useBackup());
}

void MediaFactory::initMedias_withDirectory(int flag, const std::optional<std::string>& directory) {
  readFavedStreamFromFile();
  ensureRecordsLoaded();

  const std::string home = DataHelper::getHomeDirectory();
  const std::string dir = directory.value_or(home);
  mediaItems_.clear();
  usedMediaItems_.clear();
  if (dir != home) parentDirectoryPath = base::path::deletingLastPathComponent(dir);
  stFiles_.clear();
  preDirectory_ = dir;
  curDirectoryPath = dir;
  log.debug("scanning %s", dir.c_str());

  const std::vector<base::DirectoryEntry> listed =
      base::FileManager::defaultManager().entriesOfDirectory(dir).value_or(std::vector<base::DirectoryEntry>());
  std::optional<std::string> rootReal;
  const bool excludeFromBackup = !DataHelper::useBackup();
  mediaItems_.reserve(listed.size());

  // A listed name is one component: each path is this prefix and the name,
  // as appendingPathComponent would write it.
  std::string prefix = base::path::appendingPathComponent(dir, "x");
  prefix.pop_back();

  for (const base::DirectoryEntry& found : listed) {
    const std::string& name = found.name;
    std::string path = prefix + name;
    const std::optional<Entry> entry = inspect(found, path, rootReal);
    if (!entry) continue;  // not a file or folder, or a link leading out of the library
    if (!entry->isLink) markForBackup(home, path, entry->attributes, excludeFromBackup);
    const auto modified = entry->attributes.modificationDate;

    auto item = std::make_shared<MediaItem>();
    if (entry->kind == EntryKind::Directory) {
      item->setSpItem(kItemFolder);
      item->setItemName(name);
      item->setMediaPath(std::move(path));
      item->setIsPrivate(item->hasSetPrivate() ? 1 : 0);
      item->setFileSize(0);
      item->setItemImage("Iconfolder.png");
      item->setAudioInfo(std::string());
      item->setVideoInfo(std::string());
      item->setModifiedDate(modified);
      getInfoOfSubItems(*item, entry->attributes);
      mediaItems_.push_back(std::move(item));
      continue;
    }

    if (isSubtitleName(name)) stFiles_.push_back(path);  // hidden ones too
    if (isHiddenName(name)) continue;
    const FileKind kind = fileKindForName(name);
    item->setItemName(name);
    item->setItemIndex(static_cast<int>(mediaItems_.size()));
    item->setMediaPath(std::move(path));
    item->setSpItem(kItemFile);
    item->setAudioInfo(std::string());
    item->setVideoInfo(std::string());
    item->setEncoding(std::string("Auto"));
    item->setVideoIndex(-1);
    item->setSubtitleIndex(-1);
    item->setAudioIndex(-1);
    item->setIshw(-1);
    item->setSubtitleDelay(0);
    item->setModifiedDate(modified);
    item->setFileSize(fileSizeValue(entry->attributes.size));
    item->setMediaSize(sizeLabel(static_cast<float>(entry->attributes.size)));
    item->setCurrentTime(0);
    item->setTotalTime(0);
    item->setFileType(kind.fileType);
    item->setItemImage(std::string(kind.icon));
    mediaItems_.push_back(std::move(item));
  }

  sortItems(mediaItems_, DataHelper::getSortType());
  startDecodeImages(flag);
}

void MediaFactory::startDecodeImages(int /*flag*/) {
  for (const auto& item : mediaItems_)
    if (item->spItem() == kItemFile) item->getInfoFromStorage(*this);
  if (mfDel_) mfDel_->MediaDataUpdated();
}

void MediaFactory::getInfoOfSubItems(MediaItem& folder, const base::FileAttributes& attributes) const {
  if (!folder.mediaPath()) return;
  std::optional<FolderCounts::Counts> counts = folderCounts.find(attributes);
  if (!counts) {
    const FolderCounts::Clock::time_point countStart = FolderCounts::Clock::now();
    counts = base::FileManager::defaultManager().countEntriesOfDirectory(*folder.mediaPath());
    if (!counts) return;
    folderCounts.remember(attributes, *counts, countStart);
  }
  folder.setNumberOfFiles(counts->others);
  folder.setNumberOfFolders(counts->folders);
}

void MediaFactory::scanAllFolders_withLevel(const std::string& directory, int level) {
  if (level == 1) {
    folderItems_.clear();
    const std::string home = DataHelper::getHomeDirectory();
    auto root = std::make_shared<MediaFolder>();
    root->setItemName(base::path::lastPathComponent(home));
    root->setMediaPath(home);
    root->setItemImage(std::string("Iconfolder.png"));
    root->setIndexLevel(0);
    folderItems_.push_back(std::move(root));
  }
  if (level > 4 || folderItems_.size() > 50) return;
  const base::FileManager& fm = base::FileManager::defaultManager();
  const auto names = fm.contentsOfDirectory(directory);
  if (!names) return;
  for (const std::string& name : *names) {
    const std::string path = base::path::appendingPathComponent(directory, name);
    // Real folders only: a link is never a move target.
    const auto attributes = fm.attributesOfItem(path);
    if (!attributes || attributes->type != base::FileType::Directory) continue;
    auto folder = std::make_shared<MediaFolder>();
    folder->setItemName(name);
    folder->setMediaPath(path);
    folder->setItemImage(std::string("Iconfolder.png"));
    folder->setIndexLevel(level);
    folderItems_.push_back(std::move(folder));
    scanAllFolders_withLevel(path, level + 1);
  }
}

// ---- file operations -------------------------------------------------------

bool MediaFactory::insideLibrary(const std::string& path, std::string* realPath) const {
  const std::optional<std::string> real = realPathOf(path);
  if (!real || !base::path::isInside(*real, libraryRootReal())) return false;
  if (realPath) *realPath = *real;
  return true;
}

bool MediaFactory::createDirectory(const std::string& name) {
  std::string parentReal;
  if (!isSafeEntryName(name) || !insideLibrary(preDirectory_, &parentReal)) {
    log.warn("refusing to create folder '%s' in %s", name.c_str(), preDirectory_.c_str());
    return false;
  }
  if (parentReal == libraryRootReal() && (name == kRecordName || name == kFavouritesName)) {
    log.warn("refusing to create folder '%s': the library keeps a file of that name", name.c_str());
    return false;
  }
  base::FileError error;
  const std::string path = base::path::appendingPathComponent(parentReal, name);
  if (!base::FileManager::defaultManager().createDirectory(path, false, 0755, &error)) {
    log.warn("%s", error.message.c_str());
    return false;
  }
  initMedias_withDirectory(0, preDirectory_);
  return true;
}

bool MediaFactory::moveFile_to_deleteSource(const std::string& source, const std::string& targetFolder,
                                            bool deleteSource) {
  const std::string name = base::path::lastPathComponent(source);
  std::string targetReal;
  if (!isSafeEntryName(name) || !insideLibrary(targetFolder, &targetReal)) {
    log.warn("refusing to put %s into %s", source.c_str(), targetFolder.c_str());
    return false;
  }
  if (targetReal == libraryRootReal() && (name == kRecordName || name == kFavouritesName)) {
    log.warn("refusing to put %s into the library root: the library keeps a file of that name", source.c_str());
    return false;
  }
  const base::FileManager& fm = base::FileManager::defaultManager();
  const auto attributes = fm.attributesOfItem(source);
  if (!attributes) return false;
  if (attributes->type == base::FileType::Directory) {
    const std::optional<std::string> sourceReal = realPathOf(source);
    if (!sourceReal || base::path::isInside(targetReal, *sourceReal)) {
      log.warn("refusing to put folder %s into itself", source.c_str());
      return false;
    }
  }
  base::FileError error;
  // A move takes the records and locks of the entry and of everything in
  // it along: a moved folder stays locked, keeps its files' positions and
  // leaves nothing behind for a later namesake.
  const bool done = deleteSource
                        ? EntryMove::move(this, source, base::path::appendingPathComponent(targetFolder, name), &error)
                        : fm.copyItem(source, base::path::appendingPathComponent(targetReal, name), &error);
  if (!done) {
    log.warn("%s", error.message.c_str());
    return false;
  }
  return true;
}

std::string MediaFactory::subtitleFileFor(const std::string& mediaPath) const {
  const std::string base = base::path::deletingPathExtension(mediaPath);
  // An empty name would be contained in every path.
  if (base.empty()) return "";
  for (const std::string& path : stFiles_)
    if (path.find(base) != std::string::npos) return path;
  return "";
}

void MediaFactory::refreshCurrentDirectory() { initMedias_withDirectory(1, curDirectoryPath); }

bool MediaFactory::createNewFile_deleteSource(const std::string& source, bool deleteSource) {
  const bool done = moveFile_to_deleteSource(source, preDirectory_, deleteSource);
  refreshCurrentDirectory();
  return done;
}

void MediaFactory::moveFileFromFolder_toFolder(const std::string& fromFolder, const std::string& toFolder) {
  const auto names = base::FileManager::defaultManager().contentsOfDirectory(fromFolder);
  if (!names) return;
  for (const std::string& name : *names)
    moveFile_to_deleteSource(base::path::appendingPathComponent(fromFolder, name), toFolder, true);
}
