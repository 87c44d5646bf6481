#include "platform/gl/DriverPreload.h"

#include <dlfcn.h>
#include <limits.h>

#include <cstdlib>

#include "platform/base/Logger.h"

namespace gl {

namespace {

const base::Logger log("gl/preload");

// The vendor library GLX opens first; its folder holds the drivers' folder.
constexpr const char* kVendorLibrary = "libGLX_mesa.so.0";
constexpr const char* kDriverFile = "swrast_dri.so";

// The folder a loaded object came from ("" when unknown).
std::string folderOf(void* handle) {
  char origin[PATH_MAX] = {};
  if (!handle || dlinfo(handle, RTLD_DI_ORIGIN, origin) != 0) return {};
  return origin;
}

void load() {
  // As GLX's vendor loader opens it: lazily.
  void* vendor = dlopen(kVendorLibrary, RTLD_LAZY);
  if (!vendor) {
    log.debug("no %s to load ahead: %s", kVendorLibrary, dlerror());
    return;
  }
  // As Mesa opens its drivers: bound now, global. The first that loads is
  // the one Mesa would take from the same list.
  for (const std::string& file : DriverPreload::driverFiles(getenv("LIBGL_DRIVERS_PATH"), folderOf(vendor))) {
    if (dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
      log.debug("GL driver %s loaded ahead", file.c_str());
      return;
    }
  }
  log.debug("no GL driver to load ahead");
}

}  // namespace

DriverPreload::~DriverPreload() { wait(); }

void DriverPreload::start() {
  if (!thread_.joinable()) thread_ = std::thread(load);
}

void DriverPreload::wait() {
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> DriverPreload::driverFiles(const char* driversPath, const std::string& libraryFolder) {
  std::vector<std::string> files;
  const std::string path = driversPath ? driversPath : "";
  for (size_t begin = 0; begin <= path.size();) {
    size_t end = path.find(':', begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin) files.push_back(path.substr(begin, end - begin) + "/" + kDriverFile);
    begin = end + 1;
  }
  if (files.empty() && !libraryFolder.empty()) files.push_back(libraryFolder + "/dri/" + kDriverFile);
  return files;
}

}  // namespace gl
