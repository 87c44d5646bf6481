#pragma once

class AvDecoderLib;

// What the playback engine asks of the screen it plays for. The player
// screen implements it; the headless harness and the tests implement it
// with a recorder.
//
// Threads: drawToScreen is called on the display worker's thread;
// playSpeed, loadingViewIsHidden and screenRefreshHz may be read from any
// worker thread, so
// an implementation must answer them without data races. Every other call
// arrives on the main thread.
class AvDecoderParent {
 public:
  virtual ~AvDecoderParent() = default;

  // Shows frame slot `slot` (0 .. yuvnum - 1) of the shared record.
  virtual void drawToScreen(int slot) = 0;
  // Allocates the frame slots for the play just opened (`yuvnum` slots of
  // widthmod8 x heightmod2) into the shared record's `sharedyuv`.
  virtual void Opengl_Init_Yuvbuf_VC(AvDecoderLib* lib) = 0;
  // Frees the frame slots again.
  virtual void Opengl_Release_Yuvbuf_VC(AvDecoderLib* lib) = 0;
  // Playback has ended (or never started): leave the player.
  virtual void StopPlayAndSwitchView() = 0;
  // A network stream is waiting for data / has data again.
  virtual void loadStreamMediaStart() = 0;
  virtual void loadStreamMediaSucceed() = 0;
  // A probe has filled the stream list and the shared record.
  virtual void fillMediaInfo() = 0;
  // The output device went away: pause as the user would.
  virtual void pausePlay() = 0;

  // A network stream's picture size, known once it is open: the player
  // screen keeps it in its item.
  virtual void streamSizeKnown(int width, int height) {
    (void)width;
    (void)height;
  }

  virtual float playSpeed() const = 0;
  // How many pictures a second the screen shows; 0 when not known. Draws
  // closer together than that would never be seen.
  virtual int screenRefreshHz() const { return 0; }
  virtual bool loadingViewIsHidden() const = 0;

  // The application's idle timer (screen dimming) while a video plays.
  virtual void setIdleTimerDisabled(bool disabled) { (void)disabled; }
};
