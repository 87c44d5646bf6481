#include "platform/curl/LazyLibraries.h"

#include "platform/base/LazyLibrary.h"

namespace curl {

namespace {

// The library's file name for the interface the program was built against
// (set by the build).
const char* const kLibraries[] = {PETREL_CURL_LIBRARY, nullptr};

}  // namespace

// Never destroyed: other objects' destructors may make the first call of
// an entry while the program exits.
base::LazyLibrary& LazyLibraries::shared() {
#if defined(PETREL_CURL_LAZY)
  static base::LazyLibrary& instance = *new base::LazyLibrary(kLibraries);
#else
  static base::LazyLibrary& instance = *new base::LazyLibrary(kLibraries, true);
#endif
  return instance;
}

}  // namespace curl

#if defined(PETREL_CURL_LAZY)
#define PETREL_CURL_FUNCTION(name) PETREL_LAZY_ENTRY(curl::LazyLibraries::shared, name)
#include "platform/curl/LazyFunctions.inc"
#undef PETREL_CURL_FUNCTION
#endif
