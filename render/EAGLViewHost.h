#pragma once

class AvDecoderLib;

// What the video view asks of the program it is shown in: the player core,
// the screen-lock setting, and where the orientation of a drawn picture is
// kept. The launched application hands one over (LaunchedHub::installHandOuts);
// without one a view draws as if the setting were off and keeps no
// orientation. Asked on whatever thread draws, so an implementation must be
// safe to call from the display worker.
class EAGLViewHost {
 public:
  virtual ~EAGLViewHost() = default;

  // The player core whose paused picture refreshScreen() draws again; null
  // while there is none.
  virtual AvDecoderLib* decoder() = 0;
  // The picture keeps its size when the screen is locked (VideoViewport).
  virtual bool useScreenLock() = 0;
  // A draw while the screen's rotation is not locked hands over the
  // device's orientation.
  virtual void setCurRotatation(int orientation) = 0;

  // The host every view asks; null before one is set. Set before the views
  // draw and kept for as long as they may.
  static EAGLViewHost* current();
  static void setCurrent(EAGLViewHost* host);
};
