#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/StringsFile.h"
#include "platform/base/Value.h"

namespace base {

// The program's resources: a folder holding Info.plist, the localized string
// tables under strings/<language>.lproj/Localizable.strings and any other
// files (shaders, images...) either at its top or one folder down.
//
// Thread-safe: the lookups may run on any thread.
class Bundle {
 public:
  // Answers an environment variable's value, nullopt when it is not set.
  using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

  explicit Bundle(std::string resourcePath);
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // The program's own bundle. Unless setMainResourcePath() chose the folder,
  // it is the first of resourceFolderCandidates() that holds an Info.plist.
  static Bundle& main();
  // Points main() at path; an empty path makes it search again.
  static void setMainResourcePath(std::string path);

  std::string resourcePath() const;

  // <resources>/<name>.<type>, else the first <resources>/<folder>/<name>.<type>
  // with folders in name order. An empty type means name already has its
  // extension. nullopt when there is no such file.
  std::optional<std::string> pathForResource(std::string_view name, std::string_view type = {}) const;

  // Info.plist's top-level dictionary; empty when it is missing or damaged.
  Value::Dictionary infoDictionary() const;
  std::optional<Value> objectForInfoDictionaryKey(const std::string& key) const;

  // The translation of key for the first preferred language that has one
  // (see localizationChain()), else key itself.
  std::string localizedString(const std::string& key) const;

  // Overrides the languages taken from the environment; an empty list goes
  // back to the environment. English is always tried last.
  void setPreferredLanguages(std::vector<std::string> languages);
  std::vector<std::string> preferredLanguages() const;

  // The places main() looks for its resources, in order: $PETREL_RESOURCES,
  // <executable's folder>/resources, <executable's folder>/../share/petrel/resources
  // and the source tree's resources folder.
  static std::vector<std::string> resourceFolderCandidates(const EnvLookup& env, const std::string& executablePath);
  // The first candidate that is a folder containing Info.plist.
  static std::optional<std::string> firstResourceFolder(const std::vector<std::string>& candidates);

  // The user's languages as tags ("de-DE"): LANGUAGE's colon-separated list,
  // else the first set of LC_ALL, LC_MESSAGES and LANG, always ending in "en".
  static std::vector<std::string> languagesFromEnvironment(const EnvLookup& env);
  // "zh_CN.UTF-8" -> "zh-CN", "de_DE@euro" -> "de-DE"; "" for "C", "POSIX" or "".
  static std::string languageFromLocaleName(std::string_view name);
  // The table names to try, in order, for the preferred languages: each tag
  // and then its shorter forms ("de-DE", "de"); Chinese regions also try
  // their script ("zh-TW", "zh-Hant", "zh").
  static std::vector<std::string> localizationChain(const std::vector<std::string>& preferred);

  static EnvLookup processEnvironment();

 private:
  void reset(std::string resourcePath);
  const StringsFile::Table& tableLocked(const std::string& language) const;
  const std::vector<std::string>& chainLocked() const;
  const Value::Dictionary& infoLocked() const;

  mutable std::mutex mutex_;
  std::string resourcePath_;
  std::vector<std::string> preferred_;  // empty: from the environment
  mutable std::optional<std::vector<std::string>> chain_;
  mutable std::optional<Value::Dictionary> info_;
  mutable std::map<std::string, StringsFile::Table> tables_;
};

}  // namespace base
