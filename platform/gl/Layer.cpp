/*
 * Holds a layer's size, scale and opacity, its present count, and the callbacks that report
 * presents and read pixels back. Every field sits behind one mutex. Callbacks are copied under it
 * and run outside it, so they can call back into the layer.
 */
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
  // Zero or negative scales become 1, so the pixel sizes never collapse.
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
  // Rounded to the nearest pixel: for example, width 100.4 at scale 2 gives 200.8, which becomes
  // 201.
  return int(std::lround(width_ * scale_));
}

int Layer::pixelHeight() const {
  std::lock_guard lock(mutex_);
  return int(std::lround(height_ * scale_));
}

uint64_t Layer::presentedSerial() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

std::shared_ptr<const Picture> Layer::presentedPicture() const {
  std::function<std::shared_ptr<const Picture>()> source;
  {
    std::lock_guard lock(mutex_);
    // Until the first present there is nothing to show, even when a source is set.
    if (serial_ == 0) return nullptr;
    source = source_;
  }
  // Outside the lock: the source takes its owner's locks and may present.
  return source ? source() : nullptr;
}

void Layer::setSnapshotSource(std::function<std::shared_ptr<const Picture>()> source) {
  std::lock_guard lock(mutex_);
  source_ = std::move(source);
}

void Layer::setPresentObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void Layer::present() {
  std::function<void()> observer;
  {
    std::lock_guard lock(mutex_);
    ++serial_;
    observer = observer_;
  }
  // Run outside the lock: an observer that reads the layer, for example presentedSerial(), would
  // otherwise block on the mutex this thread holds.
  if (observer) observer();
}

}  // namespace gl
