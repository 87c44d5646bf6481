#pragma once

class SubtitleControllerProtocal;

// The subtitle style screen as the settings page sees it: the program's
// wiring makes it (SettingViewController::setSubtitleStyleFactory), the
// page tells it where to report back and forgets it before it goes.
class SubtitleStyleScreen {
 public:
  virtual ~SubtitleStyleScreen() = default;
  // Not owned; null forgets the parent.
  virtual void setParentController(SubtitleControllerProtocal* parent) = 0;
};
