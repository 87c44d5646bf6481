#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"
#include "player/ControlViewDelegate.h"

// The transparent touch surface over the video on the player screen. It
// turns touches into player commands: a double tap toggles the zoom, a
// single tap the controls, a horizontal drag seeks 2 s per move and a
// vertical drag changes the volume by 0.02 per move. The direction of a
// drag is decided once per touch and kept until the finger lifts. Drags
// work only while the setting "gesture" is on; it is read at every move.
class ControlView : public ui::View {
 public:
  // Drag directions of one touch.
  enum Mode : int { kModeNone = 0, kModeHorizontal = 1, kModeVertical = 2 };

  explicit ControlView(const ui::Rect& frame = {});

  // Makes the class available to layouts as "ControlView".
  static void registerLayoutClass();

  // The player screen; not owned. Set at the start of each play.
  ControlViewDelegate* controllerDel() const { return controllerDel_; }
  void setControllerDel(ControlViewDelegate* del) { controllerDel_ = del; }

  // The touch's state, for the player screen and tests.
  bool isSeeking() const { return isSeeking_; }
  bool isProcessingListMove() const { return isProcessingListMove_; }
  int curMode() const { return curMode_; }

  void touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
  void touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
  // Taps: a touch that stayed within the tap slop of where it began. The
  // end of a drag is no tap, so a seek or volume drag does not also toggle
  // the controls.
  void touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
  // A touch taken away (by a recogniser or the window) ends like a lift
  // without a tap, so a seek under way is still applied and playback does
  // not stay paused.
  void touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) override;

 private:
  // One decided move; answers false when the move is ignored (it goes
  // against the touch's direction) and the previous location stays.
  bool seekStep(ui::Point p);
  bool volumeStep(ui::Point p);
  // What ending a touch does after its taps: apply a seek, end the drag.
  void finishTouch();

  ControlViewDelegate* controllerDel_ = nullptr;
  ui::Point mystartTouchPosition;
  // Where the touch began, and whether it has left the tap slop since: a
  // finger that went away and came back was a drag, not a tap.
  ui::Point touchOrigin_;
  bool leftTapArea_ = false;
  bool isSeeking_ = false;
  bool isProcessingListMove_ = false;
  int curMode_ = kModeNone;
};
