#pragma once

// Temporary changes to process-wide state (umask, the thread's locale) that
// the tests of settings and file code need, each undone on scope exit.

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <optional>
#include <string>

#include "tests/support/TempDir.h"

namespace testsupport {

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

// Switches the current thread to a locale whose decimal mark is ',' and
// whose thousands separator is '.', the case where strtod("1.5") gives 1 and
// printf("%.1f", 1.5) gives "1,5". No such locale is installed on a minimal
// system, so one is compiled with localedef into a temporary folder.
// active() is false when that is not possible (no localedef).
class ScopedCommaDecimalLocale {
 public:
  ScopedCommaDecimalLocale() {
    const std::string source = dir_.file("comma.def");
    writeFile(source,
              "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
              "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    // localedef exits non-zero for the categories left out on purpose; the
    // checks below tell whether the locale came out usable.
    const std::string command =
        "localedef -c -i '" + source + "' -f ANSI_X3.4-1968 '" + dir_.file("xx_CM") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) return;

    std::optional<std::string> oldPath;
    if (const char* p = ::getenv("LOCPATH")) oldPath = p;
    ::setenv("LOCPATH", dir_.path().c_str(), 1);
    {
#if defined(__SANITIZE_ADDRESS__)
      // glibc keeps the search list it builds from LOCPATH for good.
      __lsan::ScopedDisabler glibcKeepsIt;
#endif
      locale_ = ::newlocale(LC_ALL_MASK, "xx_CM", static_cast<locale_t>(nullptr));
    }
    if (oldPath)
      ::setenv("LOCPATH", oldPath->c_str(), 1);
    else
      ::unsetenv("LOCPATH");
    if (!locale_) return;

    previous_ = ::uselocale(locale_);
    char text[16];
    ::snprintf(text, sizeof text, "%.1f", 1.5);
    active_ = std::string(text) == "1,5" && ::strtod("1.5", nullptr) == 1.0;
  }

  ~ScopedCommaDecimalLocale() {
    if (previous_) ::uselocale(previous_);
    if (locale_) ::freelocale(locale_);
  }
  ScopedCommaDecimalLocale(const ScopedCommaDecimalLocale&) = delete;
  ScopedCommaDecimalLocale& operator=(const ScopedCommaDecimalLocale&) = delete;

  bool active() const { return active_; }

 private:
  TempDir dir_;
  locale_t locale_ = nullptr;
  locale_t previous_ = nullptr;
  bool active_ = false;
};

}  // namespace testsupport
