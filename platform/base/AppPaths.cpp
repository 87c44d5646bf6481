/*
 * Works out and creates the program's folders. fromEnvironment applies the XDG rules through an
 * injectable environment lookup, and underHome places everything under one folder. createAll makes
 * each folder with its mode. current and setCurrent hold one process-wide set behind a mutex;
 * current fills it from the environment on first use if setCurrent has not run.
 */
#include "platform/base/AppPaths.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace base {
namespace {

std::optional<std::string> processEnv(const char* name) {
  const char* v = getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// The XDG rules: a variable counts only when it is an absolute path.
std::string xdgDir(const AppPaths::EnvLookup& env, const char* var, const std::string& home, const char* fallback) {
  if (auto v = env(var); v && !v->empty() && (*v)[0] == '/') return *v;
  return home + "/" + fallback;
}

std::string homeDir(const AppPaths::EnvLookup& env) {
  if (auto h = env("HOME"); h && !h->empty()) return *h;
  // Without HOME, the password entry is used, and /tmp is the last resort.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

bool makeDirs(const std::string& path, mode_t mode, std::string* error) {
  std::error_code ec;
  // An existing folder is not an error. The mode is then set with chmod, since creation goes
  // through the umask, and only the last folder of the path gets it.
  std::filesystem::create_directories(path, ec);
  if (ec) {
    if (error) *error = path + ": " + ec.message();
    return false;
  }
  if (chmod(path.c_str(), mode) != 0) {
    if (error) *error = path + ": " + strerror(errno);
    return false;
  }
  return true;
}

std::mutex gCurrentMutex;
AppPaths gCurrent;
bool gCurrentSet = false;

}  // namespace

AppPaths AppPaths::fromEnvironment(const EnvLookup& lookup) {
  const EnvLookup env = lookup ? lookup : EnvLookup(processEnv);
  const std::string home = homeDir(env);
  const std::string data = xdgDir(env, "XDG_DATA_HOME", home, ".local/share") + "/petrel";
  AppPaths p;
  p.documents = data + "/Documents";
  p.uploads = data + "/Uploads";
  p.caches = xdgDir(env, "XDG_CACHE_HOME", home, ".cache") + "/petrel";
  p.config = xdgDir(env, "XDG_CONFIG_HOME", home, ".config") + "/petrel";
  return p;
}

AppPaths AppPaths::underHome(const std::string& home) {
  const std::string root = std::filesystem::absolute(home).lexically_normal().string();
  // lexically_normal can leave a trailing slash, as in "/srv/x/". It is removed so that paths read
  // "/srv/x/Documents", while "/" is kept as it is.
  const std::string base = root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root;
  AppPaths p;
  p.documents = base + "/Documents";
  p.uploads = base + "/Uploads";
  p.caches = base + "/Caches";
  p.config = base + "/Config";
  return p;
}

bool AppPaths::createAll(std::string* error) const {
  // Stops at the first folder that fails, so error names that folder and later folders are not
  // attempted.
  return makeDirs(documents, 0755, error) && makeDirs(uploads, 0700, error) && makeDirs(caches, 0755, error) &&
         makeDirs(config, 0700, error);
}

const AppPaths& AppPaths::current() {
  std::lock_guard lock(gCurrentMutex);
  if (!gCurrentSet) {
    gCurrent = fromEnvironment();
    gCurrentSet = true;
  }
  return gCurrent;
}

void AppPaths::setCurrent(AppPaths paths) {
  std::lock_guard lock(gCurrentMutex);
  gCurrent = std::move(paths);
  gCurrentSet = true;
}

}  // namespace base
