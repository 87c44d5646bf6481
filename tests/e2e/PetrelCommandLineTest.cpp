/*
 * Runs the petrel program as a child process and judges it only from outside: its exit status, its
 * standard output and error, the folders it makes, and what other processes on a bus or X display
 * see. Tests that need a program home give it a fresh TempDir, so no run sees another's files.
 * Tests that wait for the program poll its error log for a known line under a bounded deadline,
 * then end it with a signal and expect status 0. The bus and window tests also start a private
 * dbus-daemon or Xvfb display and point the program at it through its environment.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

using namespace std::chrono_literals;
using testsupport::Subprocess;

namespace {

// The path comes from the PETREL_EXECUTABLE macro, which must be defined when this file is
// compiled.
const std::string kPetrel = PETREL_EXECUTABLE;

// True only when stat succeeds and the entry is a directory; a missing path or a plain file both
// give false.
bool isDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(PetrelCommandLine, HelpListsEveryOption) {
  std::string out;
  ASSERT_EQ(Subprocess::run({kPetrel, "--help"}, &out), 0);
  for (const char* flag : {"Usage: petrel", "--home", "--device", "--scale", "--headless", "--lang", "--log-level",
                           "--version", "--startup-probe"})
    EXPECT_NE(out.find(flag), std::string::npos) << flag;
}

TEST(PetrelCommandLine, VersionPrintsTheBundleVersion) {
  std::string out;
  ASSERT_EQ(Subprocess::run({kPetrel, "--version"}, &out), 0);
  // "petrel MAJOR.MINOR.PATCH"
  ASSERT_TRUE(out.starts_with("petrel ") && out.ends_with("\n")) << out;
  // Drops the 7-character "petrel " prefix and the final newline: "petrel 1.2.3\n" has size 13, so
  // substr(7, 5) gives "1.2.3".
  const std::string version = out.substr(7, out.size() - 8);
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << out;
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << out;
}

TEST(PetrelCommandLine, BadOptionsExitWithStatus2AndSayWhy) {
  struct Row {
    std::vector<std::string> args;
    std::string said;
  };
  // Each row's args go after the program path; the expected text is matched with find, so a
  // leading part such as "--log-level must be" is enough. "--scale=3" covers the joined form of an
  // option.
  const Row rows[] = {
      {{"--bogus"}, "unknown option \"--bogus\""}, {{"--device", "tablet"}, "--device must be phone or pad"},
      {{"--scale=3"}, "--scale must be 1 or 2"},   {{"--log-level", "loud"}, "--log-level must be"},
      {{"--home"}, "--home needs a value"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> argv{kPetrel};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    std::string err;
    // The first argument tags the failure so the failing row can be told apart.
    EXPECT_EQ(Subprocess::run(argv, nullptr, &err), 2) << row.args[0];
    EXPECT_NE(err.find(row.said), std::string::npos) << err;
  }
}

TEST(PetrelCommandLine, StartupProbeDrawsTheMenuReportsTheClockAndQuits) {
  testsupport::TempDir dir;
  timespec before{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  std::string out;
  ASSERT_EQ(Subprocess::run({kPetrel, "--headless", "--home", dir.path(), "--startup-probe"}, &out), 0);
  timespec after{};
  clock_gettime(CLOCK_MONOTONIC, &after);
  const std::string tag = "first-frame-ns ";
  // rfind with position 0 only matches at the very start, so the output must begin with the tag.
  ASSERT_EQ(out.rfind(tag, 0), 0u) << out;
  const long long at = std::stoll(out.substr(tag.size()));
  // A time on the same clock, inside the run.
  EXPECT_GT(at, before.tv_sec * 1000000000LL + before.tv_nsec);
  EXPECT_LT(at, after.tv_sec * 1000000000LL + after.tv_nsec);
  // The launch went all the way: the library's folders are there.
  EXPECT_TRUE(isDir(dir.file("Documents"))) << dir.path();
}

// A regular file given as --home cannot hold the library's folders; the error must name the path.
TEST(PetrelCommandLine, UnusableHomeExitsWithStatus1) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("plain-file"), "x");
  std::string err;
  EXPECT_EQ(Subprocess::run({kPetrel, "--headless", "--home", dir.file("plain-file")}, nullptr, &err), 1);
  EXPECT_NE(err.find("plain-file"), std::string::npos) << err;
}

TEST(PetrelCommandLine, StartsHeadlessMakesItsFoldersAndLeavesCleanlyOnSignals) {
  // Each signal gets its own TempDir, so the second run cannot pass on folders left by the first;
  // the home is a not-yet-existing subfolder the program must create.
  for (int signo : {SIGTERM, SIGINT}) {
    testsupport::TempDir dir;
    const std::string home = dir.file("home");
    Subprocess petrel({kPetrel, "--headless", "--home", home, "--log-level", "debug"});
    ASSERT_TRUE(petrel.started());
    // Running means the main loop has started: it logs so once it is up.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls the log every 10ms for up to 10s; the assertion below reports the log if the line
    // never came.
    while (petrel.err().find("main loop running") == std::string::npos && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    ASSERT_NE(petrel.err().find("main loop running"), std::string::npos) << petrel.err();
    EXPECT_TRUE(isDir(home + "/Documents"));
    EXPECT_TRUE(isDir(home + "/Caches"));
    EXPECT_TRUE(isDir(home + "/Config"));
    petrel.signal(signo);
    EXPECT_EQ(petrel.wait(10s), 0) << "signal " << signo << "\n" << petrel.err();
    EXPECT_NE(petrel.err().find("terminating"), std::string::npos) << petrel.err();
  }
}

// The desktop's media controls come up once the program runs (they
// connect after the first picture, not before it).
TEST(PetrelCommandLine, PublishesItsMediaControlsOnTheSessionBus) {
  testsupport::TempDir dir;
  const std::string socket = dir.file("bus");
  const std::string address = "unix:path=" + socket;
  Subprocess bus({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
  ASSERT_TRUE(bus.started());
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(socket)) << bus.err();

  // env sets the bus address only for the program, not for this test process.
  Subprocess petrel({"env", "DBUS_SESSION_BUS_ADDRESS=" + address, kPetrel, "--headless", "--home", dir.file("home"),
                     "--log-level", "info"});
  ASSERT_TRUE(petrel.started());
  deadline = std::chrono::steady_clock::now() + 15s;
  // The loose "media controls" match, or the program ending (wait(0ms) has a value), stops the
  // wait early; the stricter assertion that follows then shows the log if the line said something
  // else.
  while (petrel.err().find("media controls") == std::string::npos && std::chrono::steady_clock::now() < deadline &&
         !petrel.wait(0ms))
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(petrel.err().find("media controls on the session bus"), std::string::npos) << petrel.err();
  std::string owned;
  // Asks the private bus daemon whether any connection owns the program's MPRIS name; gdbus prints
  // the boolean reply on standard output.
  EXPECT_EQ(Subprocess::run({"env", "DBUS_SESSION_BUS_ADDRESS=" + address, "gdbus", "call", "--session", "--dest",
                             "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                             "org.freedesktop.DBus.NameHasOwner", "org.mpris.MediaPlayer2.petrel"},
                            &owned),
            0);
  EXPECT_NE(owned.find("true"), std::string::npos) << owned;
  petrel.signal(SIGTERM);
  EXPECT_EQ(petrel.wait(10s), 0) << petrel.err();
}

TEST(PetrelWindow, OpensAWindowOnADisplayAndLeavesCleanly) {
  testsupport::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.running()) << xvfb.log();
  testsupport::TempDir dir;
  Subprocess petrel({"env", "DISPLAY=" + xvfb.display(), "SDL_VIDEODRIVER=x11", kPetrel, "--home", dir.file("home"),
                     "--device", "phone", "--ui-selftest"});
  ASSERT_TRUE(petrel.started());
  auto deadline = std::chrono::steady_clock::now() + 15s;
  while (petrel.err().find("window 320x480") == std::string::npos && std::chrono::steady_clock::now() < deadline &&
         !petrel.wait(0ms))
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(petrel.err().find("window 320x480"), std::string::npos) << petrel.err();
  // A real window must not fall back to the headless path.
  EXPECT_EQ(petrel.err().find("headless"), std::string::npos) << petrel.err();
  petrel.signal(SIGTERM);
  EXPECT_EQ(petrel.wait(10s), 0) << petrel.err();
}

// A pad at scale 2 is 1536x2048 pixels, more than a 1280x1024 screen: the
// window opens at the largest scale that fits, and the log says so.
TEST(PetrelWindow, NeverOpensLargerThanTheScreen) {
  // A 24-bit 1280x1024 screen, smaller than the pad at scale 2.
  testsupport::XvfbServer xvfb({"1280x1024x24"});
  ASSERT_TRUE(xvfb.running()) << xvfb.log();
  testsupport::TempDir dir;
  Subprocess petrel({"env", "DISPLAY=" + xvfb.display(), "SDL_VIDEODRIVER=x11", kPetrel, "--home", dir.file("home"),
                     "--device", "pad", "--scale", "2"});
  ASSERT_TRUE(petrel.started());
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (petrel.err().find("window 768x1024") == std::string::npos && std::chrono::steady_clock::now() < deadline &&
         !petrel.wait(0ms))
    std::this_thread::sleep_for(20ms);
  // EXPECT rather than ASSERT, so the log check still runs and SIGTERM is still sent when the
  // window line is missing.
  EXPECT_NE(petrel.err().find("window 768x1024"), std::string::npos) << petrel.err();
  EXPECT_NE(petrel.err().find("768x1024 points at scale 2 are more than the screen's work area of 1280x1024 "
                              "pixels: 768x1024 points at scale 1"),
            std::string::npos)
      << petrel.err();
  petrel.signal(SIGTERM);
  EXPECT_EQ(petrel.wait(10s), 0) << petrel.err();
}
