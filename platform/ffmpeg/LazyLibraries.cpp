#include "platform/ffmpeg/LazyLibraries.h"

#include "platform/base/LazyLibrary.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#define PETREL_STRING2(x) #x
#define PETREL_STRING(x) PETREL_STRING2(x)

namespace ffmpeg {

namespace {

// The major versions the program was built against: their functions keep
// their meaning within one major version.
const char* const kLibraries[] = {
    "libavutil.so." PETREL_STRING(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." PETREL_STRING(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." PETREL_STRING(LIBAVFORMAT_VERSION_MAJOR),
    "libswscale.so." PETREL_STRING(LIBSWSCALE_VERSION_MAJOR),
    "libswresample.so." PETREL_STRING(LIBSWRESAMPLE_VERSION_MAJOR),
    nullptr,
};

}  // namespace

// Never destroyed: other objects' destructors may make the first call of
// an entry while the program exits.
base::LazyLibrary& LazyLibraries::shared() {
#if defined(PETREL_FFMPEG_LAZY)
  static base::LazyLibrary& instance = *new base::LazyLibrary(kLibraries);
#else
  static base::LazyLibrary& instance = *new base::LazyLibrary(kLibraries, true);
#endif
  return instance;
}

}  // namespace ffmpeg

#if defined(PETREL_FFMPEG_LAZY)
#define PETREL_FFMPEG_FUNCTION(name) PETREL_LAZY_ENTRY(ffmpeg::LazyLibraries::shared, name)
#include "platform/ffmpeg/LazyFunctions.inc"
#undef PETREL_FFMPEG_FUNCTION
#endif
