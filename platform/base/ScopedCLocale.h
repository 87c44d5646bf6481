#pragma once

#include <locale.h>

namespace base {

// Switches the calling thread (only) to the C locale while alive, so that
// snprintf and strtod use '.' as the decimal point whatever the user's
// locale. Texts in files and protocols must read the same for every user.
class ScopedCLocale {
 public:
  ScopedCLocale();
  ~ScopedCLocale();
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t previous_ = locale_t(0);
};

}  // namespace base
