#pragma once

// What the application's life-cycle handling asks of the player screen
// registered with the hub (AppHub::setPlayerScreen). The player screen
// implements these and registers each time a playback starts.
class PlayerScreenHooks {
 public:
  virtual ~PlayerScreenHooks() = default;

  // Publishes the now-playing information for the desktop's media controls.
  virtual void SetBackgroundControlInfo() = 0;
  virtual void pausePlay() = 0;
  // The video view stops and restarts redrawing.
  virtual void donotrefreshscreen() = 0;
  virtual void continueRefreshScreen() = 0;
  // The system player's video track off and on again.
  virtual void disable_avplayer_video() = 0;
  virtual void enable_avplayer_video() = 0;
};
