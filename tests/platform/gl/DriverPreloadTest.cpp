#include "platform/gl/DriverPreload.h"

#include <dlfcn.h>
#include <limits.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Where the driver is looked for: the environment's folders, in order,
// replace the distribution's folder; empty entries are no folder.
TEST(DriverPreloadTest, DriverFilesFollowTheDriversPath) {
  struct Case {
    const char* driversPath;
    std::string libraryFolder;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {nullptr, "/usr/lib/x86_64-linux-gnu", {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}},
      {"", "/usr/lib", {"/usr/lib/dri/swrast_dri.so"}},
      {"/opt/mesa/dri", "/usr/lib", {"/opt/mesa/dri/swrast_dri.so"}},
      {"/a::/b:", "/usr/lib", {"/a/swrast_dri.so", "/b/swrast_dri.so"}},
      {":", "/usr/lib", {"/usr/lib/dri/swrast_dri.so"}},
      {nullptr, "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gl::DriverPreload::driverFiles(c.driversPath, c.libraryFolder), c.files)
        << "path " << (c.driversPath ? c.driversPath : "(unset)") << ", folder " << c.libraryFolder;
  }
}

// After the wait the driver GL would open is in memory, so GL's own load
// of it only takes another reference; started twice it loads once, and
// waiting twice is harmless.
TEST(DriverPreloadTest, WaitLeavesTheDriverLoaded) {
  void* vendor = dlopen("libGLX_mesa.so.0", RTLD_LAZY);
  char folder[PATH_MAX] = {};
  if (!vendor || dlinfo(vendor, RTLD_DI_ORIGIN, folder) != 0) GTEST_SKIP() << "no GL vendor library";
  const std::vector<std::string> files = gl::DriverPreload::driverFiles(getenv("LIBGL_DRIVERS_PATH"), folder);
  if (files.empty() || access(files.front().c_str(), R_OK) != 0) GTEST_SKIP() << "no GL driver";
  const std::string& driver = files.front();
  if (dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD)) GTEST_SKIP() << "the driver was loaded before the test";
  { gl::DriverPreload never; }
  EXPECT_EQ(dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "a preload never started loads nothing";
  gl::DriverPreload preload;
  preload.start();
  preload.start();
  preload.wait();
  preload.wait();
  EXPECT_NE(dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << driver << " is not loaded";
}

}  // namespace
