/*
 * Base recogniser behaviour: it records where the first touch of each delivery lies, turns a
 * cancelled touch into Cancelled or Failed, and passes state changes through the delegate before
 * calling the targets' actions.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

#include "platform/ui/View.h"

namespace ui {

GestureRecognizer::GestureRecognizer(Action action) {
  // The action given at construction is filed under a null target, so removeTarget(nullptr) drops
  // it.
  if (action) targets_.push_back({nullptr, std::move(action)});
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget_action(const void* target, Action action) {
  targets_.push_back({target, std::move(action)});
}

void GestureRecognizer::removeTarget(const void* target) {
  targets_.erase(
      std::remove_if(targets_.begin(), targets_.end(), [target](const Target& t) { return t.target == target; }),
      targets_.end());
}

Point GestureRecognizer::locationInView(const View* view) const {
  return view ? view->convertPoint_fromView(location_, nullptr) : location_;
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, Event*) {
  // Only the location is kept; the base class never leaves Possible on its own for began, moved or
  // ended touches.
  if (!touches.empty()) location_ = touches.front()->locationInWindow();
}
void GestureRecognizer::touchesMoved(const TouchSet& touches, Event*) {
  if (!touches.empty()) location_ = touches.front()->locationInWindow();
}
void GestureRecognizer::touchesEnded(const TouchSet& touches, Event*) {
  if (!touches.empty()) location_ = touches.front()->locationInWindow();
}
// A gesture already under way becomes Cancelled, which calls the actions; one not yet begun
// becomes Failed, which calls none.
void GestureRecognizer::touchesCancelled(const TouchSet&, Event*) {
  if (state_ == State::Began || state_ == State::Changed)
    setState(State::Cancelled);
  else
    setState(State::Failed);
}

void GestureRecognizer::reset() { state_ = State::Possible; }

void GestureRecognizer::setState(State state) {
  // The delegate is asked only when leaving Possible for Began or Ended; a refusal fails the
  // gesture without calling any action.
  if ((state == State::Began || state == State::Ended) && state_ == State::Possible && delegate_ &&
      !delegate_->gestureRecognizerShouldBegin(this)) {
    state_ = State::Failed;
    return;
  }
  state_ = state;
  if (state == State::Began || state == State::Changed || state == State::Ended || state == State::Cancelled) {
    const auto targets = targets_;  // an action may remove targets
    for (const Target& t : targets) t.action(*this);
  }
}

}  // namespace ui
