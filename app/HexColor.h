#pragma once

#include <string>
#include <string_view>

#include "platform/ui/Color.h"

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

// Colours to and from the six-digit hexadecimal text, red first, that the
// settings store keeps and the colour picker shows. Pure functions; any
// thread.
class HexColor {
 public:
  static RgbColor rgbColorFromColor(const ui::Color& color);
  // "%02X%02X%02X": six upper-case digits. Channels outside 0-255 are
  // clamped so the text always has six digits.
  static std::string hexValueFromRgbColor(const RgbColor& rgb);
  static std::string hexValueFromColor(const ui::Color& color);
  // The pairs at 0, 2 and 4 read as hexadecimal numbers (leading blanks
  // skipped, either case, reading stops at the first other character, no
  // digit reads 0); alpha 1. Missing characters read as no digits.
  static ui::Color colorFromHexValue(std::string_view hex);
  // Exactly six hexadecimal digits, the form the store keeps.
  static bool isHexValue(std::string_view text);
};
