#pragma once

// The screen that shows the subtitle style screen (the settings page): told
// when the user leaves it, and takes it off its navigation stack.
class SubtitleControllerProtocal {
 public:
  virtual ~SubtitleControllerProtocal() = default;
  virtual void subtitleSet() = 0;
};
