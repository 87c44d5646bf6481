#pragma once

#include "platform/base/LazyLibrary.h"

namespace ffmpeg {

// FFmpeg's libraries, loaded on first use rather than at start (see
// base::LazyLibrary): they and the libraries they need were most of what
// the program mapped before its first line, and the menu uses none of them.
// The program calls FFmpeg through the entries of LazyFunctions.inc. Where
// the entries cannot be built the program links FFmpeg directly.
class LazyLibraries {
 public:
  // The libraries, for loading them ahead (load()) or asking whether they are.
  static base::LazyLibrary& shared();
};

}  // namespace ffmpeg
