/*
 * Finds and opens the program's own modules under one mutex. entry() builds candidate paths from
 * the set folder or the executable's, reuses handles cached by full path, opens new files with
 * dlopen, then looks up the symbol. Handles are never closed.
 */
#include "platform/base/Module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/Logger.h"
#include "platform/base/Path.h"

namespace base {
namespace {

const Logger kLog("base/module");

std::mutex gMutex;  // guards everything below
std::string gFolder;
std::map<std::string, void*> gLoaded;  // file -> handle, never closed

std::string executableFolder() {
  char buffer[PATH_MAX];
  // readlink does not terminate the buffer, so only n bytes are used; a failure yields an empty
  // folder, which leaves no candidates.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return path::deletingLastPathComponent(std::string(buffer, size_t(n)));
}

// The executable's folder is read again on every call rather than cached.
std::string folderLocked() { return gFolder.empty() ? executableFolder() : gFolder; }

// Where lib<name>.so may be, in order.
std::vector<std::string> candidates(const std::string& name) {
  const std::string file = "lib" + name + ".so";
  const std::string folder = folderLocked();
  if (folder.empty()) return {};
  // With folder /opt/p/bin and name web, the candidates are /opt/p/bin/libweb.so, then
  // /opt/p/lib/petrel/libweb.so.
  return {path::appendingPathComponent(folder, file),
          path::appendingPathComponent(path::deletingLastPathComponent(folder), "lib/petrel/" + file)};
}

void* openLocked(const std::string& name, std::string* error) {
  std::string reasons;
  for (const std::string& file : candidates(name)) {
    // A path already opened returns its handle without checking the file again.
    if (auto it = gLoaded.find(file); it != gLoaded.end()) return it->second;
    // A missing file only moves on to the next candidate; an existing one that fails stops the
    // search.
    if (access(file.c_str(), F_OK) != 0) continue;
    if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      kLog.info("loaded %s", file.c_str());
      gLoaded.emplace(file, handle);
      return handle;
    }
    const char* why = dlerror();
    reasons = why ? why : file + " did not load";
    break;  // a broken module is not passed over for another one
  }
  if (reasons.empty()) reasons = "lib" + name + ".so is not installed beside the program";
  if (error) *error = reasons;
  return nullptr;
}

}  // namespace

void* Module::entry(const std::string& name, const char* entry, std::string* error) {
  std::lock_guard lock(gMutex);
  void* handle = openLocked(name, error);
  if (!handle) return nullptr;
  // Clears any earlier loader error before dlsym.
  dlerror();
  void* address = dlsym(handle, entry);
  if (!address && error) *error = "lib" + name + ".so has no entry " + entry;
  return address;
}

void Module::setFolder(std::string folder) {
  std::lock_guard lock(gMutex);
  gFolder = std::move(folder);
}

std::string Module::folder() {
  std::lock_guard lock(gMutex);
  return folderLocked();
}

}  // namespace base
