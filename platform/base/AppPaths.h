#pragma once

#include <functional>
#include <optional>
#include <string>

namespace base {

// Where the program keeps its files.
//   documents    the library root
//   caches       files that can be made again (remuxed segments, stores)
//   config       settings; never inside anything the servers expose
//   uploads      temporary upload files, beside the library root so that
//                moving a finished upload in is a rename
// By default these follow the XDG base directories; one home folder given on
// the command line puts them all under it.
struct AppPaths {
  std::string documents;
  std::string caches;
  std::string config;
  std::string uploads;

  std::string defaultsFile() const { return config + "/defaults.plist"; }

  using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
  // From XDG_DATA_HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME and HOME; `env`
  // defaults to the process environment.
  static AppPaths fromEnvironment(const EnvLookup& env = {});
  // Everything under `home` (made absolute).
  static AppPaths underHome(const std::string& home);

  // Creates every folder (config with mode 0700); answers false and a reason
  // when one cannot be made.
  bool createAll(std::string* error = nullptr) const;

  // The paths of this run, set once at start-up.
  static const AppPaths& current();
  static void setCurrent(AppPaths paths);
};

}  // namespace base
