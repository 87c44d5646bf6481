#pragma once

#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

enum class ViewContentMode {
  ScaleToFill = 0,
  ScaleAspectFit,
  ScaleAspectFill,
  Center,
  Top,
  Bottom,
  Left,
  Right,
  TopLeft
};

// Shows an image (or its highlighted one while highlighted), placed by the
// content mode. Takes no touches by default.
class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = {});
  // Sized to the image.
  explicit ImageView(std::shared_ptr<Image> image);

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  ViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(ViewContentMode mode);
  // Drawn darkened, as a pressed button's picture.
  void setDimmed(bool dimmed);
  bool isDimmed() const { return dimmed_; }

  void drawRect(const Rect& rect) override;
  Size sizeThatFits(Size size) const override;

  // Where `imageSize` lands in `bounds` under `mode`.
  static Rect placeImage(Size imageSize, const Rect& bounds, ViewContentMode mode);
  // Draws `image` into `rect` of the current context, darkened if asked.
  static void drawImage(const Image& image, const Rect& rect, bool dimmed);

 private:
  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> highlightedImage_;
  bool highlighted_ = false;
  bool dimmed_ = false;
  ViewContentMode contentMode_ = ViewContentMode::ScaleToFill;
};

}  // namespace ui
