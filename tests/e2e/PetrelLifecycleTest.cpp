// The whole program's start-up into the menu and its normal ends: every one
// (SIGTERM, SIGINT, the window's close button) saves the library's records,
// also when nothing was played.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <thread>

#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

// After the test headers: Xlib's macros (None, Bool) collide with their names.
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using testsupport::Subprocess;

namespace {

const std::string kPetrel = PETREL_EXECUTABLE;

bool isFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Waits (bounded) until the program logs `text`, or ends.
bool waitForLog(Subprocess& p, const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (p.err().find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline && !p.wait(0ms))
    std::this_thread::sleep_for(20ms);
  return p.err().find(text) != std::string::npos;
}

// Asks every top-level window of the display to close, as a window
// manager's close button does. Answers how many were asked.
int closeTopLevelWindows(const std::string& display) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return 0;
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  int asked = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = children[i];
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(deleteWindow);
      e.xclient.data.l[1] = CurrentTime;
      if (XSendEvent(dpy, children[i], False, NoEventMask, &e)) ++asked;
    }
    XFree(children);
  }
  XFlush(dpy);
  XCloseDisplay(dpy);
  return asked;
}

// Resizes every top-level window of the display, as a window manager's
// maximise does. Answers how many were resized.
int resizeTopLevelWindows(const std::string& display, int width, int height) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  int resized = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i, ++resized) XResizeWindow(dpy, children[i], unsigned(width), unsigned(height));
    XFree(children);
  }
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return resized;
}

// The program on `display`, logging its steps.
std::vector<std::string> windowed(const std::string& display, const std::string& home, const std::string& device) {
  return {
      "env",  "DISPLAY=" + display, "SDL_VIDEODRIVER=x11", kPetrel, "--home", home, "--device", device, "--log-level",
      "debug"};
}

// Closes the program's window as a user does: it ends with status 0 and
// has saved the library's records.
void closeAndExpectTheRecords(Subprocess& petrel, const std::string& display, const std::string& home) {
  ASSERT_GT(closeTopLevelWindows(display), 0);
  const auto ended = petrel.wait(10s);
  if (!ended) petrel.signal(SIGKILL);
  EXPECT_EQ(ended, 0) << petrel.err();
  EXPECT_TRUE(isFile(home + "/Documents/record")) << petrel.err();
}

}  // namespace

TEST(PetrelLifecycle, SignalsEndCleanlyAndSaveTheRecordsWhenNothingWasPlayed) {
  for (int signo : {SIGTERM, SIGINT}) {
    testsupport::TempDir dir;
    const std::string home = dir.file("home");
    Subprocess petrel({kPetrel, "--headless", "--device", "phone", "--home", home, "--log-level", "debug"});
    ASSERT_TRUE(petrel.started());
    ASSERT_TRUE(waitForLog(petrel, "main loop running", 15s)) << petrel.err();
    EXPECT_NE(petrel.err().find("launched into the main menu"), std::string::npos) << petrel.err();
    EXPECT_FALSE(isFile(home + "/Documents/record"));
    petrel.signal(signo);
    EXPECT_EQ(petrel.wait(10s), 0) << "signal " << signo << "\n" << petrel.err();
    EXPECT_TRUE(isFile(home + "/Documents/record")) << "signal " << signo << "\n" << petrel.err();
  }
}

TEST(PetrelLifecycle, ClosingTheWindowSavesTheRecords) {
  testsupport::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.running()) << xvfb.log();
  testsupport::TempDir dir;
  const std::string home = dir.file("home");
  Subprocess petrel(windowed(xvfb.display(), home, "pad"));
  ASSERT_TRUE(petrel.started());
  ASSERT_TRUE(waitForLog(petrel, "main loop running", 15s)) << petrel.err();
  closeAndExpectTheRecords(petrel, xvfb.display(), home);
}

TEST(PetrelLifecycle, AWindowOfAnySizeKeepsRunningAndClosingItStillSavesTheRecords) {
  testsupport::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.running()) << xvfb.log();
  testsupport::TempDir dir;
  const std::string home = dir.file("home");
  Subprocess petrel(windowed(xvfb.display(), home, "phone"));
  ASSERT_TRUE(petrel.started());
  ASSERT_TRUE(waitForLog(petrel, "main loop running", 15s)) << petrel.err();
  for (const auto& [w, h] : {std::pair{1000, 700}, std::pair{250, 300}, std::pair{700, 1000}}) {
    ASSERT_GT(resizeTopLevelWindows(xvfb.display(), w, h), 0);
    const std::string laidOut = "window resized to " + std::to_string(w) + "x" + std::to_string(h) + " points";
    EXPECT_TRUE(waitForLog(petrel, laidOut, 10s)) << petrel.err();
    std::this_thread::sleep_for(300ms);  // frames at the new size
    ASSERT_FALSE(petrel.wait(0ms).has_value()) << w << "x" << h << "\n" << petrel.err();
  }
  closeAndExpectTheRecords(petrel, xvfb.display(), home);
}
