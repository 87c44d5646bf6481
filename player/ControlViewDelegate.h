#pragma once

// What the touch surface asks of the player screen. The player screen
// implements it; ControlView keeps a plain, non-owning pointer, so the
// surface never holds the screen alive and needs nothing else of it.
class ControlViewDelegate {
 public:
  virtual ~ControlViewDelegate() = default;

  // Double tap.
  virtual void toggleZoom() = 0;
  virtual void stopHideTimer() = 0;
  // Single tap: the controls toggle once the tap turns out not to be the
  // first half of a double tap.
  virtual void startHideTimer() = 0;

  // Horizontal drag: one startSeeking, one forwardByValue per move (+2.0
  // right, -2.0 left), one startPlayAfterForward when the finger lifts.
  virtual void startSeeking() = 0;
  virtual void forwardByValue(float value) = 0;
  virtual void startPlayAfterForward() = 0;

  // Vertical drag: set while it lasts, so the system volume slider's own
  // change events do not overwrite a gain above 1.0.
  virtual void setIsUpDown(bool upDown) = 0;
  // +0.02 per move up, -0.02 per move down.
  virtual void addVolume(float change) = 0;
};
