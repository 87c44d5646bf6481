#pragma once

// What the player screen tells the screen that opened it.
class VideoDisplayDelegate {
 public:
  virtual ~VideoDisplayDelegate() = default;
  // Playback has ended; `eof` is the engine's end-of-file flag at that
  // moment. The receiver closes the player screen. Called once per play.
  virtual void playEnded(bool eof) = 0;
};
