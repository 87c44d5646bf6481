/*
 * Switches the calling thread to one shared, lazily made C locale, restoring the previous one when
 * destroyed.
 */
#include "platform/base/ScopedCLocale.h"

namespace base {

ScopedCLocale::ScopedCLocale() {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  if (cLocale) previous_ = uselocale(cLocale);
}

ScopedCLocale::~ScopedCLocale() {
  if (previous_) uselocale(previous_);
}

}  // namespace base
