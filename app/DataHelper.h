#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/UserDefaults.h"
#include "platform/base/Value.h"
#include "platform/ui/Color.h"

class MediaFactory;
class MediaStore;

// The program's settings and paths. No instances: every operation is a
// class-level one over the user defaults.
//
// Every getter writes its key's default (and synchronises) when the key has
// no value yet, so after the first read the store holds the default. Every
// setter synchronises at once.
//
// The folder password and the application passcode are never kept in the
// clear: the store holds an Argon2id hash (see PasswordHash.h) and callers
// ask whether a typed text matches it.
class DataHelper {
 public:
  DataHelper() = delete;

  // The store every operation uses: the given one (tests), or
  // base::UserDefaults::standard() after nullptr.
  static void setUserDefaults(base::UserDefaults* defaults);
  static base::UserDefaults& userDefaults();

  static bool useIpod();
  static void setUseIpod(bool value);
  static bool usePassword();
  static void setUsePassword(bool value);
  static bool useAppPassword();
  static void setUseAppPassword(bool value);
  static bool useSubtitle();
  static void setUseSubtitle(bool value);
  static bool useRetina();
  static void setUseRetina(bool value);
  static bool useDeblock();
  static void setUseDeblock(bool value);
  static bool useGesture();
  static void setUseGesture(bool value);
  static bool useRemember();
  static void setUseRemember(bool value);
  static bool useConsecutive();
  static void setUseConsecutive(bool value);
  static bool useScreenLock();
  static void setUseScreenLock(bool value);
  static bool useBgPlay();
  static void setUseBgPlay(bool value);
  static bool useShare();
  static void setUseShare(bool value);
  static bool useSleep();
  static void setUseSleep(bool value);
  static bool useBackup();
  static void setUseBackup(bool value);
  static bool useBgTask();
  static void setUseBgTask(bool value);

  // "password": stores the hash of the text (an empty text is stored as it
  // is: no password).
  static void setNewPassword(const std::string& password);
  // Whether text is the stored folder password. A plain value left by an
  // older version is accepted and replaced by its hash.
  static bool verifyPassword(const std::string& text);
  // "appcode", the same way.
  static void setAppCode(const std::string& code);
  static bool verifyAppCode(const std::string& code);

  // Wrong application passcodes in a row and the wall-clock time of the
  // last one (seconds since the epoch), kept so the growing pause after
  // them holds across restarts. Written and synchronised at once.
  struct PasscodeFailures {
    int count = 0;
    double lastAt = 0;
  };
  static PasscodeFailures getPasscodeFailures();
  static void setPasscodeFailures(const PasscodeFailures& failures);

  static int getStepValue();
  static void setStepValue(int seconds);
  static int getSleepValue();
  static void setSleepValue(int seconds);
  static int getSortType();
  static void setSortType(int type);
  static int getBgIndex();
  static void setBgIndex(int index);

  // 30 on a pad, 18 otherwise.
  static int getFontSize();
  static void setFontSize(int size);
  static int getFontOffset();
  static void setFontOffset(int offset);
  static int getShadowRadius();
  static void setShadowRadius(int radius);
  static int getBorderSize();
  static void setBorderSize(int size);

  // A stored text that is not six hexadecimal digits reads as the key's
  // default colour.
  static ui::Color getFontColor();
  static void setFontColor(const ui::Color& color);
  static ui::Color getShadowColor();
  static void setShadowColor(const ui::Color& color);
  static ui::Color getBorderColor();
  static void setBorderColor(const ui::Color& color);

  // NO on the first query ever (which stores YES), YES afterwards.
  static bool hasGetTVResources();
  static bool hasGetRadioResources();

  // Stored lists; fetch leaves the array alone when nothing is stored.
  static void fetchHistoryInfo(base::Value::Array& history);
  static void saveHistoryInfo(const base::Value::Array& history);
  // selector 2: radio, 3: music, anything else: tv.
  static void fetchCountryList_byKey(base::Value::Array& list, int selector);
  static void saveCountryList_byKey(const base::Value::Array& list, int selector);

  // The library root ("Documents").
  static std::string getHomeDirectory();
  static std::string getCacheDirectory();
  static std::string getCacheTmpDirectory();
  static std::string getCacheHomeDirectory();
  // "0.mp4" and "1.mp4" in the caches folder.
  static std::string getHDFile0();
  static std::string getHDFile1();
  // The item's size in bytes (a link's own size); 0 when it cannot be read.
  static float getFileSizeByName(const std::string& path);

  // The records file: getHomeDirectory() + "/record", an array of texts.
  static std::string recordFilePath();
  // Missing file: records untouched. A damaged file is logged and reads as
  // no records; it is left as it is until the next save replaces it.
  static void fetchMediaInfo(std::vector<std::string>& records);
  // Writes the whole array atomically; false (logged) when it failed.
  static bool saveMediaInfo(const std::vector<std::string>& records);

  // The application's one media library, as the provider set at start-up
  // answers it; null before that.
  // (MediaItem::getTmpMediaItemWithPath makes an item with its record.)
  static MediaFactory* getMediaFactory();
  static void setMediaFactoryProvider(std::function<MediaStore*()> provider);
  // Rescans the library's current directory; saves its records.
  static void refreshCurrentDirectory();
  static void saveAllMedia();

  // Secrets under any key (also the per-item passwords, keyed by path).
  // store keeps the hash and synchronises; verify checks a text against the
  // stored value, replacing a legacy plain value by its hash. No value under
  // key: verify answers false.
  static void storeSecret(const std::string& key, const std::string& secret);
  static bool verifySecret(const std::string& key, const std::string& secret);
};
