#include "platform/gl/Layer.h"

#include <cmath>

namespace gl {

void Layer::setBoundsSize(double width, double height) {
  std::lock_guard lock(mutex_);
  width_ = width;
  height_ = height;
}

void Layer::setContentsScale(double scale) {
  std::lock_guard lock(mutex_);
  scale_ = scale > 0 ? scale : 1;
}

double Layer::contentsScale() const {
  std::lock_guard lock(mutex_);
  return scale_;
}

void Layer::setOpaque(bool opaque) {
  std::lock_guard lock(mutex_);
  opaque_ = opaque;
}

bool Layer::isOpaque() const {
  std::lock_guard lock(mutex_);
  return opaque_;
}

int Layer::pixelWidth() const {
  std::lock_guard lock(mutex_);
  return int(std::lround(width_ * scale_));
}

int Layer::pixelHeight() const {
  std::lock_guard lock(mutex_);
  return int(std::lround(height_ * scale_));
}

std::shared_ptr<const Picture> Layer::presentedPicture() const {
  std::lock_guard lock(mutex_);
  return picture_;
}

void Layer::setPresentObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void Layer::present(Picture picture) {
  std::function<void()> observer;
  {
    std::lock_guard lock(mutex_);
    picture.serial = ++serial_;
    picture_ = std::make_shared<const Picture>(std::move(picture));
    observer = observer_;
  }
  if (observer) observer();
}

}  // namespace gl
