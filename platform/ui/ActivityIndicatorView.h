#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace base {
class Timer;
}

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White, Gray };

// The spinning "busy" wheel. Hidden while stopped unless told otherwise.
// It turns only while animating and shown in a window on screen; headless
// it stands still.
class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
  ~ActivityIndicatorView() override;

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h);
  ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s);
  int phase() const { return phase_; }

  void drawRect(const Rect& rect) override;

 protected:
  void didMoveToWindow() override;

 private:
  void updateTimer();

  ActivityIndicatorViewStyle style_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
  int phase_ = 0;
  std::shared_ptr<base::Timer> timer_;
};

}  // namespace ui
