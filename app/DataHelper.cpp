/*
 * Maps each setting to a user-defaults key in one of four forms (bool, integer, decimal text, hex
 * colour text), through helpers that write the default on the first read. Every call goes through
 * userDefaults(), which answers the store passed to setUserDefaults or the standard one. Secrets
 * are hashed by PasswordHash before they are stored, and verifying one rewrites a plain stored
 * value as its hash. Records go to a property-list array of texts in the documents folder.
 * Media-library calls are forwarded to whatever MediaStore the registered provider answers.
 */
#include "app/DataHelper.h"

#include <atomic>
#include <mutex>

#include "app/AppConfig.h"
#include "app/PasswordHash.h"
#include "app/MediaStore.h"
#include "platform/base/AppPaths.h"
#include "platform/base/FileManager.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/Path.h"
#include "platform/base/PropertyListFile.h"
#include "platform/base/StringUtil.h"
#include "app/HexColor.h"

namespace {

const base::Logger kLog("app/settings");

// Atomic, so setUserDefaults and userDefaults may run on different threads without a race on the
// pointer; nullptr selects the standard store.
std::atomic<base::UserDefaults*> chosenDefaults{nullptr};

std::mutex providerMutex;
// Stays empty until setMediaFactoryProvider runs, and until then every forwarding call below does
// nothing or answers null.
std::function<MediaStore*()> factoryProvider;  // guarded by providerMutex

// The four storage forms of a setting.
bool readBool(const char* key, bool fallback) {
  base::UserDefaults& d = DataHelper::userDefaults();
  // A missing key gets the fallback written and flushed, so boolForKey then returns it and later
  // reads find it stored.
  if (!d.hasKey(key)) {
    d.setBool(key, fallback);
    d.synchronize();
  }
  return d.boolForKey(key);
}

void writeBool(const char* key, bool value) {
  base::UserDefaults& d = DataHelper::userDefaults();
  // Each write is followed by synchronize, so a setter's value is persisted at once.
  d.setBool(key, value);
  d.synchronize();
}

// Saturates instead of wrapping: a stored 3000000000 reads as 2147483647 and -3000000000 as
// -2147483648.
int clampToInt(std::int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

int readInteger(const char* key, int fallback) {
  base::UserDefaults& d = DataHelper::userDefaults();
  if (!d.hasKey(key)) {
    d.setInteger(key, fallback);
    d.synchronize();
  }
  return clampToInt(d.integerForKey(key));
}

void writeInteger(const char* key, int value) {
  base::UserDefaults& d = DataHelper::userDefaults();
  d.setInteger(key, value);
  d.synchronize();
}

// Numbers kept as decimal text ("%d").
void writeDecimalText(const char* key, int value) {
  base::UserDefaults& d = DataHelper::userDefaults();
  // Kept as a string, so 600 is stored as "600", not as a number.
  d.setString(key, base::stringWithFormat("%d", value));
  d.synchronize();
}

int readDecimalText(const char* key, int fallback) {
  base::UserDefaults& d = DataHelper::userDefaults();
  // The default is written in the same text form, so a fresh key always reads back as a string.
  if (!d.hasKey(key)) writeDecimalText(key, fallback);
  const std::optional<std::string> text = d.stringForKey(key);
  // A key that already holds a non-string value gives no text and reads as 0, not as the fallback.
  return text ? base::str::intValue(*text) : 0;
}

void writeColor(const char* key, const ui::Color& color) {
  base::UserDefaults& d = DataHelper::userDefaults();
  // Six upper-case hex digits, so white is stored as "FFFFFF".
  d.setString(key, HexColor::hexValueFromColor(color));
  d.synchronize();
}

ui::Color readColor(const char* key, const ui::Color& fallback) {
  base::UserDefaults& d = DataHelper::userDefaults();
  if (!d.hasKey(key)) writeColor(key, fallback);
  const std::optional<std::string> text = d.stringForKey(key);
  // isHexValue needs exactly six hex digits, so texts such as "0xFFFFFF" or "FFF" fall through to
  // the default.
  if (text && HexColor::isHexValue(*text)) return HexColor::colorFromHexValue(*text);
  // The bad text stays in the store; only this read substitutes the default.
  kLog.warn("setting '%s' holds no colour; using its default", key);
  // The default as the store would give it back, so both paths agree.
  return HexColor::colorFromHexValue(HexColor::hexValueFromColor(fallback));
}

// A secret setting whose default is the empty text (no secret).
bool verifySecretSetting(const char* key, const std::string& text) {
  base::UserDefaults& d = DataHelper::userDefaults();
  // A fresh key is seeded with the empty text, so verifySecret finds a stored string instead of
  // answering false for the missing key.
  if (!d.hasKey(key)) {
    d.setString(key, std::string());
    d.synchronize();
  }
  return DataHelper::verifySecret(key, text);
}

void storeSecretSetting(const char* key, const std::string& secret) {
  // A non-empty secret goes through storeSecret; if hashing fails, nothing is written and the
  // previous value stays.
  if (!secret.empty()) {
    DataHelper::storeSecret(key, secret);
    return;
  }
  // Clearing writes the empty text directly, so the store holds no secret rather than a hash of
  // the empty text.
  base::UserDefaults& d = DataHelper::userDefaults();
  d.setString(key, std::string());
  d.synchronize();
}

bool firstQueryFlag(const char* key) {
  base::UserDefaults& d = DataHelper::userDefaults();
  // A stored false keeps answering false; only a missing key is turned into true.
  if (d.hasKey(key)) return d.boolForKey(key);
  d.setBool(key, true);  // not synchronised: the next regular write takes it along
  return false;
}

void fetchArray(const char* key, base::Value::Array& out, bool sync) {
  base::UserDefaults& d = DataHelper::userDefaults();
  // Only a stored array replaces out; when arrayForKey yields nothing, the caller's contents stay
  // as they were.
  if (std::optional<base::Value::Array> stored = d.arrayForKey(key)) out = std::move(*stored);
  // The history fetch passes true and the country-list fetches pass false.
  if (sync) d.synchronize();
}

void saveArray(const char* key, const base::Value::Array& array) {
  base::UserDefaults& d = DataHelper::userDefaults();
  // The whole array replaces whatever was stored under the key.
  d.set(key, base::Value(array));
  d.synchronize();
}

// 2 and 3 have their own keys; every other selector, including 0 and negatives, uses the tv list's
// key.
const char* countryKey(int selector) {
  switch (selector) {
    case 2:
      return "radiocountry140";
    case 3:
      return "musiccountry140";
    default:
      return "tvcountry140";
  }
}

// Defaults for the font, shadow and border colours; the grey is one third on each channel.
const ui::Color kWhite = ui::Color::colorWithRed_green_blue_alpha(1, 1, 1, 1);
const ui::Color kBlack = ui::Color::colorWithRed_green_blue_alpha(0, 0, 0, 1);
const ui::Color kGreyThird = ui::Color::colorWithRed_green_blue_alpha(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1);

}  // namespace

// The pointer is not owned or deleted: the caller keeps that store alive until nullptr is set
// again.
void DataHelper::setUserDefaults(base::UserDefaults* defaults) { chosenDefaults.store(defaults); }

base::UserDefaults& DataHelper::userDefaults() {
  base::UserDefaults* chosen = chosenDefaults.load();
  return chosen ? *chosen : base::UserDefaults::standard();
}

// Defines a getter and setter over one bool key; useIpod, for example, reads "useipod" with the
// default true.
#define PETREL_BOOL_SETTING(getter, setter, key, fallback)      \
  bool DataHelper::getter() { return readBool(key, fallback); } \
  void DataHelper::setter(bool value) { writeBool(key, value); }

PETREL_BOOL_SETTING(useIpod, setUseIpod, "useipod", true)
PETREL_BOOL_SETTING(usePassword, setUsePassword, "pw", false)
PETREL_BOOL_SETTING(useAppPassword, setUseAppPassword, "apppw", false)
PETREL_BOOL_SETTING(useSubtitle, setUseSubtitle, "st", true)
PETREL_BOOL_SETTING(useRetina, setUseRetina, "retina", true)
PETREL_BOOL_SETTING(useDeblock, setUseDeblock, "db", false)
PETREL_BOOL_SETTING(useGesture, setUseGesture, "gesture", true)
PETREL_BOOL_SETTING(useRemember, setUseRemember, "remember", true)
PETREL_BOOL_SETTING(useConsecutive, setUseConsecutive, "consecutive", false)
PETREL_BOOL_SETTING(useScreenLock, setUseScreenLock, "lockscreen", false)
PETREL_BOOL_SETTING(useBgPlay, setUseBgPlay, "bgplay", false)
PETREL_BOOL_SETTING(useShare, setUseShare, "share", false)
PETREL_BOOL_SETTING(useSleep, setUseSleep, "usesleep", false)
PETREL_BOOL_SETTING(useBackup, setUseBackup, "usebackup", false)
PETREL_BOOL_SETTING(useBgTask, setUseBgTask, "usebgtask", false)
#undef PETREL_BOOL_SETTING

void DataHelper::setNewPassword(const std::string& password) { storeSecretSetting("password", password); }
bool DataHelper::verifyPassword(const std::string& text) { return verifySecretSetting("password", text); }
void DataHelper::setAppCode(const std::string& code) { storeSecretSetting("appcode", code); }
bool DataHelper::verifyAppCode(const std::string& code) { return verifySecretSetting("appcode", code); }

// Writes no default on reading: nothing is stored under these keys until setPasscodeFailures runs.
DataHelper::PasscodeFailures DataHelper::getPasscodeFailures() {
  const base::UserDefaults& d = userDefaults();
  return {clampToInt(d.integerForKey("passcodefailures")), d.doubleForKey("passcodelastfailure")};
}

void DataHelper::setPasscodeFailures(const PasscodeFailures& failures) {
  base::UserDefaults& d = userDefaults();
  d.setInteger("passcodefailures", failures.count);
  d.setDouble("passcodelastfailure", failures.lastAt);
  d.synchronize();
}

// These four use the text form, so their stored values are strings such as "30", not numbers.
int DataHelper::getStepValue() { return readDecimalText("step", 30); }
void DataHelper::setStepValue(int seconds) { writeDecimalText("step", seconds); }
int DataHelper::getSleepValue() { return readDecimalText("sleep", 600); }
void DataHelper::setSleepValue(int seconds) { writeDecimalText("sleep", seconds); }
int DataHelper::getSortType() { return readDecimalText("sort", 0); }
void DataHelper::setSortType(int type) { writeDecimalText("sort", type); }
int DataHelper::getBgIndex() { return readDecimalText("bgindex", 0); }
void DataHelper::setBgIndex(int index) { writeDecimalText("bgindex", index); }

// The device decides the default only on the first read; the stored value then holds on any later
// device.
int DataHelper::getFontSize() { return readInteger("fontsize", AppConfig::isPad() ? 30 : 18); }
void DataHelper::setFontSize(int size) { writeInteger("fontsize", size); }
int DataHelper::getFontOffset() { return readInteger("fontoffset", 20); }
void DataHelper::setFontOffset(int offset) { writeInteger("fontoffset", offset); }
int DataHelper::getShadowRadius() { return readInteger("shadowradius", 2); }
void DataHelper::setShadowRadius(int radius) { writeInteger("shadowradius", radius); }
int DataHelper::getBorderSize() { return readInteger("bordersize", 2); }
void DataHelper::setBorderSize(int size) { writeInteger("bordersize", size); }

ui::Color DataHelper::getFontColor() { return readColor("fontcolor", kWhite); }
void DataHelper::setFontColor(const ui::Color& color) { writeColor("fontcolor", color); }
ui::Color DataHelper::getShadowColor() { return readColor("shadowcolor", kBlack); }
void DataHelper::setShadowColor(const ui::Color& color) { writeColor("shadowcolor", color); }
ui::Color DataHelper::getBorderColor() { return readColor("bordercolor", kGreyThird); }
void DataHelper::setBorderColor(const ui::Color& color) { writeColor("bordercolor", color); }

// Each kind has its own key, so the TV and radio first queries are counted separately.
bool DataHelper::hasGetTVResources() { return firstQueryFlag("tvresource140"); }
bool DataHelper::hasGetRadioResources() { return firstQueryFlag("radioresource140"); }

void DataHelper::fetchHistoryInfo(base::Value::Array& history) { fetchArray("history140", history, true); }
void DataHelper::saveHistoryInfo(const base::Value::Array& history) { saveArray("history140", history); }
void DataHelper::fetchCountryList_byKey(base::Value::Array& list, int selector) {
  fetchArray(countryKey(selector), list, false);
}
void DataHelper::saveCountryList_byKey(const base::Value::Array& list, int selector) {
  saveArray(countryKey(selector), list);
}

// Paths are taken from base::AppPaths::current() on every call, never cached here.
std::string DataHelper::getHomeDirectory() { return base::AppPaths::current().documents; }
std::string DataHelper::getCacheDirectory() { return base::AppPaths::current().caches; }
// The same caches folder that getCacheDirectory answers.
std::string DataHelper::getCacheTmpDirectory() { return base::AppPaths::current().caches; }
std::string DataHelper::getCacheHomeDirectory() {
  return base::path::appendingPathComponent(getCacheDirectory(), "Documents");
}
std::string DataHelper::getHDFile0() { return base::path::appendingPathComponent(getCacheDirectory(), "0.mp4"); }
std::string DataHelper::getHDFile1() { return base::path::appendingPathComponent(getCacheDirectory(), "1.mp4"); }

float DataHelper::getFileSizeByName(const std::string& path) {
  const std::optional<base::FileAttributes> attributes = base::FileManager::defaultManager().attributesOfItem(path);
  return attributes ? static_cast<float>(attributes->size) : 0.0f;
}

std::string DataHelper::recordFilePath() { return getHomeDirectory() + "/record"; }

void DataHelper::fetchMediaInfo(std::vector<std::string>& records) {
  const std::string path = recordFilePath();
  base::Value list;
  std::string why;
  const base::PropertyListFile::Outcome outcome =
      base::PropertyListFile::load(path, base::Value::Type::Array, list, why);
  // A missing file returns before the clear, so the caller's records survive; any other outcome
  // starts from an empty list.
  if (outcome == base::PropertyListFile::Outcome::Missing) return;
  records.clear();
  // why carries the loader's reason into the warning.
  if (outcome != base::PropertyListFile::Outcome::Loaded) {
    kLog.warn("records file %s cannot be read (%s); starting with no records", path.c_str(), why.c_str());
    return;
  }
  // load was asked for base::Value::Type::Array, and the Loaded outcome is taken to mean that list
  // holds one.
  const base::Value::Array& array = *list.asArray();
  records.reserve(array.size());
  size_t skipped = 0;
  // Entries that are not texts are counted and dropped rather than failing the load: three texts
  // and one number give three records and one warning.
  for (const base::Value& entry : array) {
    if (const std::string* text = entry.asString())
      records.push_back(*text);
    else
      ++skipped;
  }
  if (skipped) kLog.warn("records file %s: %zu entries are not texts; skipped", path.c_str(), skipped);
}

bool DataHelper::saveMediaInfo(const std::vector<std::string>& records) {
  base::Value::Array array;
  array.reserve(records.size());
  // Each string becomes a text value, in the vector's order.
  for (const std::string& record : records) array.emplace_back(record);
  const std::string path = recordFilePath();
  std::string error;
  // 0644 is the file mode: the owner may read and write, everyone else may only read.
  if (!base::PropertyListFile::write(path, base::Value(std::move(array)), 0644, &error)) {
    kLog.error("cannot write records file %s: %s", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

namespace {
MediaStore* mediaStore() {
  // The provider is called while the mutex is held, so it must not call setMediaFactoryProvider or
  // anything else here that takes the lock; the store it returns is used after the lock is
  // released.
  std::lock_guard lock(providerMutex);
  return factoryProvider ? factoryProvider() : nullptr;
}
}  // namespace

MediaFactory* DataHelper::getMediaFactory() {
  MediaStore* store = mediaStore();
  // Null when no provider is set or the provider answers no store.
  return store ? store->mediaFactory() : nullptr;
}

void DataHelper::setMediaFactoryProvider(std::function<MediaStore*()> provider) {
  // Swapping under the same lock keeps a concurrent mediaStore call from seeing a half-assigned
  // function.
  std::lock_guard lock(providerMutex);
  factoryProvider = std::move(provider);
}

void DataHelper::refreshCurrentDirectory() {
  if (MediaStore* store = mediaStore()) store->refreshCurrentDirectory();
}

void DataHelper::saveAllMedia() {
  // Does nothing without a store, and the result of saveMediaInfos is not passed on.
  if (MediaStore* store = mediaStore()) store->saveMediaInfos();
}

void DataHelper::storeSecret(const std::string& key, const std::string& secret) {
  const std::optional<std::string> hashed = PasswordHash::hash(secret);
  if (!hashed) return;  // logged; never stored in the clear
  base::UserDefaults& d = userDefaults();
  d.setString(key, *hashed);
  d.synchronize();
}

bool DataHelper::verifySecret(const std::string& key, const std::string& secret) {
  const std::optional<std::string> stored = userDefaults().stringForKey(key);
  // A key with no string value answers false without consulting PasswordHash.
  if (!stored) return false;
  // The match is checked against the value as it was stored, before any rewrite below.
  const bool matches = PasswordHash::matches(*stored, secret);
  // A plain value from an older version is accepted this once and replaced
  // by its hash, whatever was typed.
  if (!stored->empty() && !PasswordHash::isHash(*stored)) storeSecret(key, *stored);
  return matches;
}
