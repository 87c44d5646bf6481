#pragma once

#include <string>

namespace ffmpeg {

// FFmpeg's libraries, loaded on first use rather than at start: they and
// the libraries they need are most of what the dynamic loader would map
// and relocate before the program's first line, and the menu uses none of
// them.
//
// The program is linked against entries of its own for the FFmpeg
// functions it calls (LazyFunctions.inc). Each entry jumps through a slot
// that first points at a resolver: the first call of any of them loads the
// libraries (once, whichever thread calls), looks the function up and puts
// it in the slot, so later calls cost one indirect jump. Where the entries
// cannot be built (they are written for x86-64) the program links FFmpeg
// directly and load() has nothing to do.
//
// Threads: the libraries are loaded under std::call_once; a slot is
// written once, atomically, with the same value by whichever thread gets
// there; the entries only read it.
class LazyLibraries {
 public:
  // Loads the libraries now (at most once); false, and why in `error`
  // (optional), when they cannot be loaded.
  static bool load(std::string* error = nullptr);
  // Whether the libraries are loaded (always, when linked directly).
  static bool isLoaded();
  // The file names loaded, the libraries a function is looked up in, in order.
  static const char* const* libraryNames();
};

}  // namespace ffmpeg
