#pragma once

#include <map>
#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace ui {

// A horizontal value slider: a thumb over a track, the part left of the
// thumb drawn with the minimum track image and the rest with the maximum
// one. A drag must start on the thumb; while dragged the slider is
// highlighted and, when continuous, sends value-changed at every move
// (else once at the end).
class Slider : public Control {
 public:
  explicit Slider(const Rect& frame = {});

  float value() const { return value_; }
  void setValue(float value);
  void setValue_animated(float value, bool animated) {
    (void)animated;
    setValue(value);
  }
  float minimumValue() const { return min_; }
  void setMinimumValue(float v);
  float maximumValue() const { return max_; }
  void setMaximumValue(float v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }

  void setMinimumTrackImage_forState(std::shared_ptr<Image> image, unsigned state);
  void setMaximumTrackImage_forState(std::shared_ptr<Image> image, unsigned state);
  void setThumbImage_forState(std::shared_ptr<Image> image, unsigned state);
  std::shared_ptr<Image> minimumTrackImageForState(unsigned state) const;
  std::shared_ptr<Image> maximumTrackImageForState(unsigned state) const;
  std::shared_ptr<Image> thumbImageForState(unsigned state) const;

  Rect trackRectForBounds(const Rect& bounds) const;
  Rect thumbRectForBounds_trackRect_value(const Rect& bounds, const Rect& track, float value) const;

  void drawRect(const Rect& rect) override;
  bool pointInside_withEvent(Point p, const Event* event) const override;
  bool beginTrackingWithTouch_withEvent(Touch* touch, Event* event) override;
  bool continueTrackingWithTouch_withEvent(Touch* touch, Event* event) override;
  void endTrackingWithTouch_withEvent(Touch* touch, Event* event) override;
  void cancelTrackingWithEvent(Event* event) override;

 private:
  using Images = std::map<unsigned, std::shared_ptr<Image>>;
  static std::shared_ptr<Image> pick(const Images& images, unsigned state);
  Size thumbSize() const;
  float valueForX(double x) const;

  float value_ = 0;
  float min_ = 0;
  float max_ = 1;
  bool continuous_ = true;
  Images minTrack_, maxTrack_, thumb_;
  double grabOffset_ = 0;  // touch x minus thumb centre at the start of a drag
  bool changedWhileDragging_ = false;
};

}  // namespace ui
