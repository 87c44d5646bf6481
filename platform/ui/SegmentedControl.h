#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace ui {

enum class SegmentedControlStyle { Plain = 0, Bordered = 1, Bar = 2, Bezeled = 3 };

// A row of segments, one of which is selected. A tap on a segment selects
// it and sends value-changed; a momentary control sends the event with the
// segment selected and then shows no segment selected again.
class SegmentedControl : public Control {
 public:
  static constexpr int kNoSegment = -1;

  explicit SegmentedControl(const Rect& frame = {});
  static std::shared_ptr<SegmentedControl> initWithItems(const std::vector<std::string>& items);

  int numberOfSegments() const { return static_cast<int>(titles_.size()); }
  std::string titleForSegmentAtIndex(int index) const;
  void setTitle_forSegmentAtIndex(const std::string& title, int index);
  void insertSegmentWithTitle_atIndex_animated(const std::string& title, int index, bool animated);
  void removeAllSegments();
  int selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(int index);
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool momentary) { momentary_ = momentary; }
  SegmentedControlStyle segmentedControlStyle() const { return style_; }
  void setSegmentedControlStyle(SegmentedControlStyle style);
  const std::optional<Color>& tintColor() const { return tint_; }
  void setTintColor(const std::optional<Color>& tint);

  Rect rectForSegmentAtIndex(int index) const;

  void drawRect(const Rect& rect) override;
  bool beginTrackingWithTouch_withEvent(Touch* touch, Event* event) override;
  bool continueTrackingWithTouch_withEvent(Touch* touch, Event* event) override;
  void endTrackingWithTouch_withEvent(Touch* touch, Event* event) override;
  void cancelTrackingWithEvent(Event* event) override;

 private:
  int segmentAt(Point p) const;

  std::vector<std::string> titles_;
  int selected_ = kNoSegment;
  int pressed_ = kNoSegment;
  bool momentary_ = false;
  SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
  std::optional<Color> tint_;
};

}  // namespace ui
