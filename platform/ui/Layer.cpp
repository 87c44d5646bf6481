/*
 * Holds a view's corner, border and shadow settings and reports each change to the owning view.
 * Corner and mask changes call willChangeAppearance and then setNeedsDisplay. Border changes only
 * repaint, and shadow changes are bracketed by willChangeAppearance and didChangeAppearance.
 * Opacity is stored on the view itself as its alpha.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/View.h"

namespace ui {

// A negative radius is stored as 0. There is no unchanged-value check here, unlike the shadow
// setters.
void Layer::setCornerRadius(double r) {
  owner_.willChangeAppearance();
  cornerRadius_ = std::max(0.0, r);
  owner_.setNeedsDisplay();
}

// Setting a value a layer already has changes nothing on screen: no repaint.
void Layer::setMasksToBounds(bool m) {
  if (masksToBounds_ == m) return;
  owner_.willChangeAppearance();
  masksToBounds_ = m;
  owner_.setNeedsDisplay();
}

void Layer::setBorderWidth(double w) {
  borderWidth_ = std::max(0.0, w);
  owner_.setNeedsDisplay();
}

void Layer::setBorderColor(const Color& c) {
  borderColor_ = c;
  owner_.setNeedsDisplay();
}

void Layer::setShadowColor(const Color& c) {
  if (shadowColor_ == c) return;
  owner_.willChangeAppearance();
  shadowColor_ = c;
  owner_.didChangeAppearance();
}

void Layer::setShadowOffset(Size s) {
  if (shadowOffset_ == s) return;
  owner_.willChangeAppearance();
  shadowOffset_ = s;
  owner_.didChangeAppearance();
}

void Layer::setShadowRadius(double r) {
  // Compared after clamping, so a negative radius on a layer already at 0 changes nothing.
  if (shadowRadius_ == std::max(0.0, r)) return;
  owner_.willChangeAppearance();
  shadowRadius_ = std::max(0.0, r);
  owner_.didChangeAppearance();
}

void Layer::setShadowOpacity(double o) {
  // Kept within 0 to 1, so 1.5 is stored as 1.
  if (shadowOpacity_ == std::clamp(o, 0.0, 1.0)) return;
  owner_.willChangeAppearance();
  shadowOpacity_ = std::clamp(o, 0.0, 1.0);
  owner_.didChangeAppearance();
}

double Layer::shadowOutset() const {
  if (!hasShadow()) return 0;
  // A Gaussian of sigma r/2 fades out within three sigmas.
  return std::ceil(1.5 * shadowRadius_ + std::max(std::fabs(shadowOffset_.width), std::fabs(shadowOffset_.height))) + 1;
}

double Layer::opacity() const { return owner_.alpha(); }
void Layer::setOpacity(double o) { owner_.setAlpha(o); }

}  // namespace ui
