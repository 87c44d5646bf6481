#pragma once

#include <string>
#include <string_view>

// A colour by its red, green, blue and alpha components, each 0.0 to 1.0.
struct ColorValue {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 1;
  bool operator==(const ColorValue&) const = default;
};

// A colour's channels as floats and as whole numbers 0-255 (the float
// times 255, truncated toward zero).
struct RgbColor {
  int redValue = 0;
  int greenValue = 0;
  int blueValue = 0;
  float red = 0;
  float green = 0;
  float blue = 0;
};

// The colour picker. Its class operations convert colours to and from the
// six-digit hexadecimal text, red first, that the picker shows and the
// settings store keeps.
class ColorPickerController {
 public:
  static RgbColor rgbColorFromColor(const ColorValue& color);
  // "%02X%02X%02X": six upper-case digits. Channels outside 0-255 are
  // clamped so the text always has six digits.
  static std::string hexValueFromRgbColor(const RgbColor& rgb);
  static std::string hexValueFromColor(const ColorValue& color);
  // The pairs at 0, 2 and 4 read as hexadecimal numbers (leading blanks
  // skipped, either case, reading stops at the first other character, no
  // digit reads 0); alpha 1. Missing characters read as no digits.
  static ColorValue colorFromHexValue(std::string_view hex);

  // Exactly six hexadecimal digits, the form the store keeps.
  static bool isHexValue(std::string_view text);
};
