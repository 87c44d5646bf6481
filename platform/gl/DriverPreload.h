#pragma once

#include <string>
#include <thread>
#include <vector>

namespace gl {

// Loads the GL driver's shared objects on a thread of its own, so that the
// window's first GL call finds them loaded instead of waiting for them.
// Loading Mesa's driver (and the compiler it links) is the largest single
// cost of opening a window on the software rasterizer: mostly the dynamic
// linker relocating them. Nothing else is done here: no X connection, no
// context; when GL later opens the same files the loader hands back the
// objects already in memory (Mesa's drivers are links to one file, so the
// software one serves for any of them), and a call that needs them while
// they are still loading waits on the loader's own lock.
//
// Threads: the loading thread uses only its own locals and the dynamic
// loader (which is thread-safe); the object owns the thread and joins it
// when destroyed. What was loaded stays for the life of the process, as
// the driver itself does once GL has opened it.
class DriverPreload {
 public:
  DriverPreload() = default;
  ~DriverPreload();
  DriverPreload(const DriverPreload&) = delete;
  DriverPreload& operator=(const DriverPreload&) = delete;

  // Starts loading; a second call does nothing.
  void start();
  // Waits until the loading thread is done (at once when none was started).
  void wait();

  // The driver files to load, in order: one in each folder of
  // `driversPath` (a colon-separated list, as the environment gives Mesa),
  // else the "dri" folder beside `libraryFolder` (the folder of the GL
  // vendor library, where the distribution keeps its drivers).
  static std::vector<std::string> driverFiles(const char* driversPath, const std::string& libraryFolder);

 private:
  std::thread thread_;
};

}  // namespace gl
