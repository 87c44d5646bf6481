#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace gl {

// The pixels a layer last presented: RGBA, top row first, tightly packed.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  uint64_t serial = 0;  // counts presents
};

// A surface for OpenGL ES drawing inside the view tree. A context gives a
// renderbuffer storage of the layer's size in pixels (bounds times scale);
// presenting copies what was drawn into the layer's picture, which the
// window composites where the view sits and tests read back.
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

  std::shared_ptr<const Picture> presentedPicture() const;
  // Called (on the presenting thread) after each present.
  void setPresentObserver(std::function<void()> observer);

 private:
  friend class Context;
  void present(Picture picture);

  mutable std::mutex mutex_;
  double width_ = 0, height_ = 0, scale_ = 1;
  bool opaque_ = false;
  uint64_t serial_ = 0;
  std::shared_ptr<const Picture> picture_;
  std::function<void()> observer_;
};

}  // namespace gl
