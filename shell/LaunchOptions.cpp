/*
 * Parses the command line into launch options, one argument at a time, and gives the usage text
 * that lists them. Flags set booleans; options taking a value accept it after '=' or as the next
 * argument, and device, scale and log level are checked against fixed choices. The first unknown
 * option, missing value or bad value stops parsing, leaves a message in error and gives no
 * options; a repeated option keeps its last value.
 */
#include "shell/LaunchOptions.h"

#include <string_view>

#include "platform/base/StringUtil.h"

std::optional<LaunchOptions> LaunchOptions::parse(int argc, const char* const* argv, std::string& error) {
  LaunchOptions options;
  // argv[0] is the program name, so parsing starts at 1.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    std::string name(arg);
    // Accept both "--flag value" and "--flag=value".
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = std::string(arg.substr(0, eq));
      value = arg.substr(eq + 1);
    }
    auto takeValue = [&]() -> bool {
      // A name shorter than the argument means the value came after '='; an empty one, as in
      // '--home=', then counts as missing and the next argument is not taken. Otherwise the next
      // argument is consumed whatever it looks like, so '--home --headless' makes home
      // '--headless'.
      if (!value.empty() || name.size() != arg.size()) return !value.empty();
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    auto missing = [&] {
      error = name + " needs a value";
      return std::nullopt;
    };

    if (name == "-h" || name == "--help") {
      options.showHelp = true;
    } else if (name == "-V" || name == "--version") {
      options.showVersion = true;
    } else if (name == "--headless") {
      options.headless = true;
    } else if (name == "--ui-selftest") {
      options.uiSelfTest = true;
    } else if (name == "--startup-probe") {
      options.startupProbe = true;
    } else if (name == "--home") {
      if (!takeValue()) return missing();
      options.home = std::string(value);
    } else if (name == "--device") {
      if (!takeValue()) return missing();
      if (value == "phone")
        options.device = Device::Phone;
      else if (value == "pad")
        options.device = Device::Pad;
      else {
        error = "--device must be phone or pad, not \"" + std::string(value) + "\"";
        return std::nullopt;
      }
    } else if (name == "--scale") {
      if (!takeValue()) return missing();
      if (value == "1")
        options.scale = 1;
      else if (value == "2")
        options.scale = 2;
      else {
        error = "--scale must be 1 or 2, not \"" + std::string(value) + "\"";
        return std::nullopt;
      }
    } else if (name == "--log-level") {
      if (!takeValue()) return missing();
      auto level = base::Logger::parseLevel(value);
      if (!level) {
        error = "--log-level must be error, warn, info, debug or trace";
        return std::nullopt;
      }
      options.logLevel = *level;
    } else if (name == "--lang") {
      if (!takeValue()) return missing();
      options.languages = base::str::split(value, ",:");
    } else {
      // Positional arguments end here too, since anything that matches no known name is rejected.
      error = "unknown option \"" + std::string(arg) + "\"";
      return std::nullopt;
    }
  }
  return options;
}

std::string LaunchOptions::usage() {
  return "Usage: petrel [options]\n"
         "\n"
         "Options:\n"
         "  -h, --help             show this help and exit\n"
         "  -V, --version          show the version and exit\n"
         "  --home DIR             keep the library, caches and settings under DIR\n"
         "  --device phone|pad     the device kind to present (default pad)\n"
         "  --scale 1|2            the screen scale (default 1)\n"
         "  --headless             run without a window\n"
         "  --ui-selftest          show the interface toolkit's test picture\n"
         "  --startup-probe        draw the main menu once, print the monotonic clock\n"
         "                         (\"first-frame-ns N\") and quit: for start-up timing\n"
         "  --lang LANG[,LANG...]  preferred languages, most preferred first\n"
         "                         (default: from LANGUAGE and LANG)\n"
         "  --log-level LEVEL      error, warn, info, debug or trace (default info)\n";
}
