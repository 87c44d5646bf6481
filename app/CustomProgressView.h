#pragma once

#include "platform/ui/ProgressView.h"

// A progress bar drawn from two stretchable pictures: the track
// ("progressbar") over the whole bar, the fill ("progressbarfill") inset
// by one point and as wide as the progress in whole points.
class CustomProgressView : public ui::ProgressView {
 public:
  explicit CustomProgressView(const ui::Rect& frame = {});
  void drawRect(const ui::Rect& rect) override;

  // The fill's width for a bar `width` points wide: the inner width in
  // whole points times the progress, rounded down; never negative.
  static double fillWidth(double width, float progress);
};
