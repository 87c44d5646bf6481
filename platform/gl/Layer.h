#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace gl {

// Pixels read back from GL: RGBA, top row first, tightly packed.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  uint64_t serial = 0;  // the layer's presents when it was taken
};

// A surface for OpenGL ES drawing inside the view tree. A context gives a
// renderbuffer storage of the layer's size in pixels (bounds times scale);
// presenting counts a new picture and tells the observer, which makes the
// window composite it. Pixels are not copied on a present: whoever owns
// the drawing gives a snapshot source that reads them back on demand.
class Layer {
 public:
  void setBoundsSize(double width, double height);
  void setContentsScale(double scale);
  double contentsScale() const;
  void setOpaque(bool opaque);
  bool isOpaque() const;
  // The renderbuffer size this layer asks for, in pixels.
  int pixelWidth() const;
  int pixelHeight() const;

  // Presents so far (0: nothing was ever presented).
  uint64_t presentedSerial() const;
  // A snapshot of what was presented last, read back now through the
  // snapshot source; nullptr before the first present or without a source.
  std::shared_ptr<const Picture> presentedPicture() const;
  void setSnapshotSource(std::function<std::shared_ptr<const Picture>()> source);
  // Called (on the presenting thread) after each present.
  void setPresentObserver(std::function<void()> observer);
  // Counts a present and tells the observer.
  void present();

 private:
  // mutex_ guards every field below: the main thread sizes the layer, the
  // drawing thread presents into it and snapshots read it.
  mutable std::mutex mutex_;
  double width_ = 0, height_ = 0, scale_ = 1;
  bool opaque_ = false;
  uint64_t serial_ = 0;
  std::function<std::shared_ptr<const Picture>()> source_;
  std::function<void()> observer_;
};

}  // namespace gl
