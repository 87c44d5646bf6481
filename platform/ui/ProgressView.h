/*
 * Declares the progress view, which shows a clamped fraction from 0 to 1 in one of two styles.
 */
#pragma once

#include "platform/ui/View.h"

namespace ui {

enum class ProgressViewStyle { Default = 0, Bar };

// A bar showing a fraction from 0 to 1. Subclasses may draw it themselves.
class ProgressView : public View {
 public:
  explicit ProgressView(const Rect& frame = {});
  explicit ProgressView(ProgressViewStyle style);

  float progress() const { return progress_; }
  void setProgress(float p);
  // Animation is not supported; this sets the value at once.
  void setProgress_animated(float p, bool animated) {
    (void)animated;
    setProgress(p);
  }
  ProgressViewStyle progressViewStyle() const { return style_; }
  void setProgressViewStyle(ProgressViewStyle s);

  void drawRect(const Rect& rect) override;

  // The height used by the style constructor, with a default width of 150.
  static constexpr double kDefaultHeight = 9;

 private:
  float progress_ = 0;
  ProgressViewStyle style_ = ProgressViewStyle::Default;
};

}  // namespace ui
