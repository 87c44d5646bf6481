/*
 * Finds the program's resource folder, reads its Info.plist and translates strings through
 * per-language tables, caching each result inside the Bundle. main() builds one Bundle that is
 * never freed, with an empty path, and fills it on first use from the candidate folders under
 * mainMutex. Every instance method then takes the Bundle's own mutex_, and the private *Locked
 * helpers expect it already held. Loading is lazy: the language chain and Info.plist load once,
 * and each strings table loads the first time its language is asked, with failures cached as
 * empty. reset() and setPreferredLanguages() drop only the caches they invalidate.
 */
#include "platform/base/Bundle.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/base/AtomicFile.h"
#include "platform/base/Logger.h"
#include "platform/base/PropertyList.h"
#include "platform/base/StringUtil.h"

namespace fs = std::filesystem;

namespace base {
namespace {

const Logger log("base/bundle");

constexpr const char* kFallbackLanguage = "en";

std::string executablePath() {
  std::error_code ec;
  // The running binary is exposed as this symlink; on any error the path is empty and
  // resourceFolderCandidates() skips the executable-relative folders.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "ZH_hans_cn" -> "zh-Hans-CN": language in lower case, a script in title
// case, a region in upper case, as the .lproj folders are named.
std::string canonicalTag(std::string_view tag) {
  std::string out;
  std::vector<std::string> parts = str::split(tag, "-_");
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string part = parts[i];
    std::transform(part.begin(), part.end(), part.begin(), asciiLower);
    // The first part is only lowercased; later parts of four letters become title case and those
    // of up to three become upper case, so "en_US_posix" becomes "en-US-posix" with its
    // five-letter part left lower.
    if (i > 0 && part.size() == 4)
      part[0] = asciiUpper(part[0]);
    else if (i > 0 && part.size() <= 3)
      std::transform(part.begin(), part.end(), part.begin(), asciiUpper);
    if (!out.empty()) out += '-';
    out += part;
  }
  return out;
}

void appendUnique(std::vector<std::string>& list, std::string item) {
  // Keeps first-seen order and drops empty strings, so callers may pass the empty answers of
  // chineseScriptFor() or languageFromLocaleName() without checking them.
  if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// Chinese tables are split by script, while locales name a region.
std::string chineseScriptFor(const std::vector<std::string>& parts) {
  if (parts.empty() || parts[0] != "zh") return {};
  for (size_t i = 1; i < parts.size(); ++i)
    if (parts[i].size() == 4) return {};  // the tag names its script already
  // Any other region, or none, reads as simplified: "zh" alone and "zh-SG" both give "zh-Hans",
  // while "zh-Hant-TW" gives nothing because its second part is already a script.
  bool traditional = parts.size() > 1 && (parts[1] == "TW" || parts[1] == "HK" || parts[1] == "MO");
  return traditional ? "zh-Hant" : "zh-Hans";
}

// "de-DE" -> "de-DE", "de"; "zh-TW" -> "zh-TW", "zh-Hant", "zh".
std::vector<std::string> fallbacksFor(const std::string& tag) {
  std::vector<std::string> parts = str::split(tag, "-_");
  std::vector<std::string> out;
  for (size_t n = parts.size(); n > 0; --n) {
    std::string prefix = parts[0];
    for (size_t i = 1; i < n; ++i) prefix += "-" + parts[i];
    // The script goes in just before the bare language, so it is tried after every longer prefix
    // and before "zh".
    if (n == 1) appendUnique(out, chineseScriptFor(parts));
    appendUnique(out, prefix);
  }
  return out;
}

bool isResourceFolder(const std::string& path) {
  std::error_code ec;
  // The error_code overloads do not throw; an unreadable path counts as no resource folder.
  return !path.empty() && fs::is_directory(path, ec) && fs::exists(fs::path(path) / "Info.plist", ec);
}

bool existsAt(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string locateMainResources() {
  std::vector<std::string> candidates =
      Bundle::resourceFolderCandidates(Bundle::processEnvironment(), executablePath());
  if (auto found = Bundle::firstResourceFolder(candidates)) {
    log.debug("resources at %s", found->c_str());
    return *found;
  }
  std::string tried;
  for (const auto& c : candidates) tried += (tried.empty() ? "" : ", ") + c;
  log.warn("no resource folder with an Info.plist found (tried %s)", tried.c_str());
  return {};
}

std::mutex mainMutex;
bool mainLocated = false;  // guarded by mainMutex

Bundle& mainInstance() {
  // Never destroyed: other objects may still look up strings while exiting.
  static Bundle* bundle = new Bundle(std::string());
  return *bundle;
}

}  // namespace

Bundle::Bundle(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {}

Bundle& Bundle::main() {
  Bundle& bundle = mainInstance();
  // mainMutex is taken before reset() takes the Bundle's mutex_; keeping that order everywhere
  // avoids a deadlock between the two locks.
  std::lock_guard lock(mainMutex);
  if (!mainLocated) {
    // A failed search stores an empty path and is still marked located, so it is not repeated
    // until setMainResourcePath("") clears the flag.
    bundle.reset(locateMainResources());
    mainLocated = true;
  }
  return bundle;
}

void Bundle::setMainResourcePath(std::string path) {
  Bundle& bundle = mainInstance();
  std::lock_guard lock(mainMutex);
  // An empty path only clears the flag and leaves the old folder in place until the next main()
  // call searches again and resets it.
  mainLocated = !path.empty();
  if (mainLocated) bundle.reset(std::move(path));
}

void Bundle::reset(std::string resourcePath) {
  std::lock_guard lock(mutex_);
  resourcePath_ = std::move(resourcePath);
  // chain_ is kept because it depends on the languages, not on the folder.
  info_.reset();
  tables_.clear();
}

std::string Bundle::resourcePath() const {
  std::lock_guard lock(mutex_);
  return resourcePath_;
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type) const {
  // resourcePath() copies the path under the lock; the disk search below runs without it.
  const fs::path root = resourcePath();
  if (root.empty() || name.empty()) return std::nullopt;
  if (type.starts_with('.')) type.remove_prefix(1);
  std::string file(name);
  if (!type.empty()) file += "." + std::string(type);

  if (existsAt(root / file)) return (root / file).string();
  std::vector<fs::path> folders;
  std::error_code ec;
  // Only one level down is searched, and an iteration error just ends the scan; sorting by path
  // makes the first match the same on every system.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) folders.push_back(it->path());
  std::sort(folders.begin(), folders.end());
  for (const auto& folder : folders)
    if (existsAt(folder / file)) return (folder / file).string();
  return std::nullopt;
}

const Value::Dictionary& Bundle::infoLocked() const {
  if (info_) return *info_;
  // The empty dictionary is cached before reading, so a missing or damaged file is logged once and
  // is not read again until reset().
  info_.emplace();
  if (resourcePath_.empty()) return *info_;
  const std::string path = resourcePath_ + "/Info.plist";
  std::string error;
  auto value = PropertyList::readFile(path, &error);
  if (!value)
    log.warn("cannot read %s: %s", path.c_str(), error.c_str());
  else if (!value->isDictionary())
    log.warn("cannot use %s: its top level is a %s, not a dictionary", path.c_str(), Value::typeName(value->type()));
  else
    info_ = std::move(*value->asDictionary());
  return *info_;
}

Value::Dictionary Bundle::infoDictionary() const {
  std::lock_guard lock(mutex_);
  return infoLocked();
}

std::optional<Value> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const Value::Dictionary& info = infoLocked();
  auto it = info.find(key);
  if (it == info.end()) return std::nullopt;
  // Returns a copy, since reset() may destroy the cached dictionary once mutex_ is released.
  return it->second;
}

const StringsFile::Table& Bundle::tableLocked(const std::string& language) const {
  auto it = tables_.find(language);
  if (it != tables_.end()) return it->second;
  // Inserting before loading caches the outcome too: a missing or unreadable table stays empty for
  // this language until reset(). std::map keeps this reference valid while other languages are
  // added.
  StringsFile::Table& table = tables_[language];
  if (resourcePath_.empty()) return table;
  const std::string path = resourcePath_ + "/strings/" + language + ".lproj/Localizable.strings";
  if (!existsAt(path)) return table;  // no translation for this language: not an error
  std::string error;
  auto bytes = readWholeFile(path, &error);
  std::optional<StringsFile::Table> parsed;
  if (bytes) parsed = StringsFile::parse(*bytes, &error);
  if (parsed)
    table = std::move(*parsed);
  else
    log.warn("cannot read %s: %s", path.c_str(), error.c_str());
  return table;
}

const std::vector<std::string>& Bundle::chainLocked() const {
  if (!chain_) {
    std::vector<std::string> preferred = preferred_;
    // With no override, the environment is read on the first lookup only; later changes to it are
    // not seen until setPreferredLanguages() clears chain_.
    if (preferred.empty()) preferred = languagesFromEnvironment(processEnvironment());
    chain_ = localizationChain(preferred);
  }
  return *chain_;
}

std::string Bundle::localizedString(const std::string& key) const {
  std::lock_guard lock(mutex_);
  // For the chain "de-DE", "de", "en", a key absent from the de-DE table but present in de returns
  // the de text; absent from all three, the key itself comes back.
  for (const std::string& language : chainLocked()) {
    const StringsFile::Table& table = tableLocked(language);
    auto it = table.find(key);
    if (it != table.end()) return it->second;
  }
  return key;
}

void Bundle::setPreferredLanguages(std::vector<std::string> languages) {
  std::vector<std::string> tags;
  // Tags are canonicalized before taking the lock; "en" is added only to a non-empty list, so an
  // empty one stays empty and means the environment.
  for (const std::string& language : languages) appendUnique(tags, canonicalTag(language));
  if (!tags.empty()) appendUnique(tags, kFallbackLanguage);
  std::lock_guard lock(mutex_);
  preferred_ = std::move(tags);
  // Dropping chain_ makes the next lookup rebuild it from the new list.
  chain_.reset();
}

std::vector<std::string> Bundle::preferredLanguages() const {
  {
    std::lock_guard lock(mutex_);
    if (!preferred_.empty()) return preferred_;
  }
  return languagesFromEnvironment(processEnvironment());
}

std::vector<std::string> Bundle::resourceFolderCandidates(const EnvLookup& env, const std::string& executable) {
  std::vector<std::string> candidates;
  // An empty PETREL_RESOURCES is ignored, just like an unset one.
  if (auto fromEnv = env("PETREL_RESOURCES"); fromEnv && !fromEnv->empty()) candidates.push_back(*fromEnv);
  if (!executable.empty()) {
    fs::path folder = fs::path(executable).parent_path();
    candidates.push_back((folder / "resources").string());
    candidates.push_back((folder.parent_path() / "share/petrel/resources").string());
  }
  // The build-time folder always comes last, even when the executable path is unknown.
  candidates.push_back(PETREL_BUILD_RESOURCES);
  return candidates;
}

std::optional<std::string> Bundle::firstResourceFolder(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates)
    if (isResourceFolder(candidate)) return candidate;
  return std::nullopt;
}

std::string Bundle::languageFromLocaleName(std::string_view name) {
  // Drops the codeset and the modifier: "de_DE.UTF-8@euro" keeps "de_DE", while "C.UTF-8" reduces
  // to "C" and yields an empty tag.
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return {};
  return canonicalTag(name);
}

std::vector<std::string> Bundle::languagesFromEnvironment(const EnvLookup& env) {
  std::vector<std::string> languages;
  if (auto list = env("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      // Empty or "C" entries give "", which appendUnique() drops, so "de::fr" yields "de" and
      // "fr".
      appendUnique(languages, languageFromLocaleName(rest.substr(0, colon)));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  if (languages.empty()) {
    // Only the first set variable counts, even when it yields nothing: LC_ALL=C with LANG=de_DE
    // gives just "en".
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      auto value = env(variable);
      if (!value || value->empty()) continue;
      appendUnique(languages, languageFromLocaleName(*value));
      break;
    }
  }
  appendUnique(languages, kFallbackLanguage);
  return languages;
}

std::vector<std::string> Bundle::localizationChain(const std::vector<std::string>& preferred) {
  std::vector<std::string> chain;
  for (const std::string& language : preferred)
    for (std::string& tag : fallbacksFor(canonicalTag(language))) appendUnique(chain, std::move(tag));
  appendUnique(chain, kFallbackLanguage);
  return chain;
}

Bundle::EnvLookup Bundle::processEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = ::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
}

}  // namespace base
