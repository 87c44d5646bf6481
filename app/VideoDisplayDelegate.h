#pragma once

// What the player screen tells the screen that opened it.
class VideoDisplayDelegate {
 public:
  virtual ~VideoDisplayDelegate() = default;
  // Playback has ended; `eof` says it was played to its end (its last
  // picture, or its last sound, presented), not stopped. The receiver
  // closes the player screen. Called once per play.
  virtual void playEnded(bool eof) = 0;
};
