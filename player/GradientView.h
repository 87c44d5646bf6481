#pragma once

#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A horizontal gradient through its colours, spaced evenly from the left
// edge to the right, opaque whatever the colours' own alpha.
class GradientView : public ui::View {
 public:
  explicit GradientView(const ui::Rect& frame = {});

  const std::vector<ui::Color>& colors() const { return _colors; }
  // Fewer than two colours, or the colours already held, change nothing.
  void setColors(const std::vector<ui::Color>& colors);

  void drawRect(const ui::Rect& rect) override;

 private:
  std::vector<ui::Color> _colors;
};
