#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {

class View;

// The compositing properties of a view: rounded corners, border, shadow
// and opacity. Each view owns one; changing it repaints the view.
class Layer {
 public:
  explicit Layer(View& owner) : owner_(owner) {}
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r);
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool m);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w);
  const Color& borderColor() const { return borderColor_; }
  void setBorderColor(const Color& c);

  const Color& shadowColor() const { return shadowColor_; }
  void setShadowColor(const Color& c);
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s);
  double shadowRadius() const { return shadowRadius_; }  // blur radius in points
  void setShadowRadius(double r);
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double o);
  bool hasShadow() const { return shadowOpacity_ > 0 && shadowColor_.alpha() > 0; }
  // How far past the bounds the shadow may reach, in points.
  double shadowOutset() const;

  // The same value as the owning view's alpha.
  double opacity() const;
  void setOpacity(double o);

  View& view() const { return owner_; }

 private:
  View& owner_;
  double cornerRadius_ = 0;
  bool masksToBounds_ = false;
  double borderWidth_ = 0;
  Color borderColor_ = Color::blackColor();
  Color shadowColor_ = Color::blackColor();
  Size shadowOffset_{0, -3};
  double shadowRadius_ = 3;
  double shadowOpacity_ = 0;
};

}  // namespace ui
