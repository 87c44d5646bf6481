#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/Logger.h"

// What the command line asks of one run of the program.
struct LaunchOptions {
  enum class Device { Phone, Pad };

  bool showHelp = false;
  bool showVersion = false;
  std::optional<std::string> home;  // --home DIR: every file of the program under DIR
  Device device = Device::Pad;
  int scale = 1;
  bool headless = false;
  bool uiSelfTest = false;  // show the toolkit's plain test tree in the window
  // Draw the first picture of the main menu, print when it was done and quit.
  bool startupProbe = false;
  base::LogLevel logLevel = base::LogLevel::Info;
  std::vector<std::string> languages;  // --lang, most preferred first

  // Parses argv; on a bad command line answers nullopt and sets `error`.
  static std::optional<LaunchOptions> parse(int argc, const char* const* argv, std::string& error);
  static std::string usage();
};
