#include "player/ControlView.h"

#include <cmath>
#include <memory>

#include "app/DataHelper.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace {

constexpr float kSeekStep = 2.0f;     // seconds per horizontal move
constexpr float kVolumeStep = 0.02f;  // volume per vertical move
// Added to both differences so a move of zero never divides by zero; it
// also makes a move of exactly zero read as a diagonal (ratio 1).
constexpr double kBias = 0.1;
// A move is along an axis when it is at least twice as long there.
constexpr double kAxisRatio = 2.0;

// Whether a / b, its integer part taken toward zero, is at least 2 in size.
// Compared in double so that a huge ratio cannot overflow an int.
bool dominates(double a, double b) { return std::fabs(std::trunc(a / b)) >= kAxisRatio; }

}  // namespace

ControlView::ControlView(const ui::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  setOpaque(false);
}

void ControlView::registerLayoutClass() {
  ui::LayoutLoader::registerClass("ControlView", [] { return std::make_shared<ControlView>(); });
}

void ControlView::touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) {
  if (!touches.empty()) {
    const ui::Point p = touches.front()->locationInView(this);
    if (p.x != mystartTouchPosition.x || p.y != mystartTouchPosition.y) isProcessingListMove_ = false;
    mystartTouchPosition = p;
    touchOrigin_ = p;
    leftTapArea_ = false;
  }
  ui::View::touchesBegan_withEvent(touches, event);
}

void ControlView::touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event*) {
  if (touches.empty()) return;
  const ui::Point p = touches.front()->locationInView(this);
  if (std::hypot(p.x - touchOrigin_.x, p.y - touchOrigin_.y) > ui::TapGestureRecognizer::kSlop) leftTapArea_ = true;
  if (!DataHelper::useGesture()) {
    mystartTouchPosition = p;
    return;
  }
  const double dx = (mystartTouchPosition.x - p.x) + kBias;
  const double dy = (mystartTouchPosition.y - p.y) + kBias;
  bool taken = true;
  if (dominates(dx, dy)) {
    taken = seekStep(p);
  } else if (dominates(dy, dx)) {
    taken = volumeStep(p);
  }
  if (taken) mystartTouchPosition = p;
}

bool ControlView::seekStep(ui::Point p) {
  if (curMode_ == kModeVertical) return false;
  curMode_ = kModeHorizontal;
  if (!isSeeking_ && controllerDel_) controllerDel_->startSeeking();
  isSeeking_ = true;
  isProcessingListMove_ = true;
  if (controllerDel_) controllerDel_->forwardByValue(p.x > mystartTouchPosition.x ? kSeekStep : -kSeekStep);
  return true;
}

bool ControlView::volumeStep(ui::Point p) {
  if (controllerDel_) controllerDel_->setIsUpDown(true);
  if (curMode_ == kModeHorizontal) return false;
  curMode_ = kModeVertical;
  if (controllerDel_) controllerDel_->addVolume(p.y > mystartTouchPosition.y ? -kVolumeStep : kVolumeStep);
  isProcessingListMove_ = true;
  return true;
}

void ControlView::touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) {
  const int taps = touches.empty() || leftTapArea_ ? 0 : touches.front()->tapCount();
  if (controllerDel_) {
    if (taps == 2) {
      controllerDel_->toggleZoom();
      controllerDel_->stopHideTimer();
    } else if (taps == 1) {
      controllerDel_->startHideTimer();
    }
  }
  finishTouch();
  ui::View::touchesEnded_withEvent(touches, event);
}

void ControlView::touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) {
  finishTouch();
  ui::View::touchesCancelled_withEvent(touches, event);
}

void ControlView::finishTouch() {
  isProcessingListMove_ = false;
  if (isSeeking_) {
    if (controllerDel_) controllerDel_->startPlayAfterForward();
    isSeeking_ = false;
  }
  if (controllerDel_) controllerDel_->setIsUpDown(false);
  curMode_ = kModeNone;
}
