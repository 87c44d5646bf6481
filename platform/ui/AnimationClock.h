#pragma once

#include <cstddef>

namespace ui {

class View;

// Runs the picture of animations in a window on screen: between commit
// and the end of its duration an animated view shows its alpha and centre
// moving from the old values to the new ones (ease in, ease out), redrawn
// by a 60 Hz timer on the main loop that stops when nothing moves.
// Headless (not presented) nothing is tracked: changes show at once.
class AnimationClock {
 public:
  static void setPresented(bool onScreen);
  static bool isPresented();

  // Called by a view before its alpha or centre changes.
  static void willChange(View& view);
  // Moves every running animation to `seconds` on the main loop's clock.
  static void tick(double seconds);
  static size_t activeCount();
  // Ends every running animation at its final values.
  static void finishAll();

  // Block bookkeeping, for View's animation calls.
  static void beginBlock();
  static void commitBlock(double duration, double delay);
};

}  // namespace ui
