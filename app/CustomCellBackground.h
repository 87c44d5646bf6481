#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

typedef struct _cairo cairo_t;

// Fills `rect` with a top-to-bottom gradient from `start` to `end`,
// nothing outside it.
void drawVerticalGradient(cairo_t* cr, const ui::Rect& rect, const ui::Color& start, const ui::Color& end);

// A row background: a flat grey of 50/255.
class CustomCellBackground : public ui::View {
 public:
  explicit CustomCellBackground(const ui::Rect& frame = {});
  void drawRect(const ui::Rect& rect) override;
};
