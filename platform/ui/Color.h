#pragma once

#include <memory>
#include <vector>

typedef struct _cairo cairo_t;

namespace ui {

class Image;

// A colour: red-green-blue, a grey level, or a pattern repeating an image.
// Components run from 0 to 1. A value type; copies are cheap.
class Color {
 public:
  enum class Space { Rgb, White, Pattern };

  Color() : Color(Space::White, {0, 0}) {}  // clear

  static Color colorWithRed_green_blue_alpha(double r, double g, double b, double a);
  static Color colorWithWhite_alpha(double white, double a);
  static Color colorWithHue_saturation_brightness_alpha(double h, double s, double v, double a);
  static Color colorWithPatternImage(std::shared_ptr<Image> image);

  static Color blackColor();
  static Color darkGrayColor();
  static Color lightGrayColor();
  static Color whiteColor();
  static Color grayColor();
  static Color redColor();
  static Color greenColor();
  static Color blueColor();
  static Color cyanColor();
  static Color yellowColor();
  static Color magentaColor();
  static Color orangeColor();
  static Color purpleColor();
  static Color brownColor();
  static Color clearColor();

  Color colorWithAlphaComponent(double alpha) const;

  Space space() const { return space_; }
  // The components in the colour's own space, alpha last: four for RGB,
  // two for a grey level, one (alpha) for a pattern.
  const std::vector<double>& components() const { return components_; }
  size_t numberOfComponents() const { return components_.size(); }
  double alpha() const { return components_.back(); }
  // Answers false for a pattern colour.
  bool getRed_green_blue_alpha(double* r, double* g, double* b, double* a) const;
  bool getWhite_alpha(double* white, double* a) const;
  bool getHue_saturation_brightness_alpha(double* h, double* s, double* v, double* a) const;
  const std::shared_ptr<Image>& patternImage() const { return pattern_; }

  bool isClear() const { return space_ != Space::Pattern && alpha() <= 0; }
  // Makes this colour the context's source; a pattern repeats its image
  // from the user-space origin.
  void setSourceOn(cairo_t* cr) const;

  bool operator==(const Color& o) const {
    return space_ == o.space_ && components_ == o.components_ && pattern_ == o.pattern_;
  }

 private:
  Color(Space space, std::vector<double> components) : space_(space), components_(std::move(components)) {}

  Space space_;
  std::vector<double> components_;
  std::shared_ptr<Image> pattern_;
};

}  // namespace ui
