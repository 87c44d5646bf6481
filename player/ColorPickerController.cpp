#include "player/ColorPickerController.h"

#include <algorithm>

#include "platform/base/Format.h"
#include "platform/base/StringUtil.h"

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A scanner's hexadecimal read of one short text: blanks skipped, an
// optional 0x prefix, then digits up to the first other character.
unsigned scanHex(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && base::str::isSpace(text[i])) ++i;
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && hexDigit(text[i + 2]) >= 0)
    i += 2;
  unsigned value = 0;
  for (; i < text.size(); ++i) {
    const int d = hexDigit(text[i]);
    if (d < 0) break;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return value;
}

int channel(float component) {
  // Single precision, as the colour's own components are.
  const float scaled = component * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // also NaN
  if (scaled >= 255.0f) return 255;
  return static_cast<int>(scaled);
}

}  // namespace

RgbColor ColorPickerController::rgbColorFromColor(const ColorValue& color) {
  RgbColor rgb;
  rgb.red = color.red;
  rgb.green = color.green;
  rgb.blue = color.blue;
  rgb.redValue = channel(color.red);
  rgb.greenValue = channel(color.green);
  rgb.blueValue = channel(color.blue);
  return rgb;
}

std::string ColorPickerController::hexValueFromRgbColor(const RgbColor& rgb) {
  auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  return base::stringWithFormat("%02X%02X%02X", clamp(rgb.redValue), clamp(rgb.greenValue), clamp(rgb.blueValue));
}

std::string ColorPickerController::hexValueFromColor(const ColorValue& color) {
  return hexValueFromRgbColor(rgbColorFromColor(color));
}

ColorValue ColorPickerController::colorFromHexValue(std::string_view hex) {
  auto pair = [&](size_t at) { return at < hex.size() ? hex.substr(at, 2) : std::string_view(); };
  ColorValue color;
  color.red = static_cast<float>(scanHex(pair(0))) / 255.0f;
  color.green = static_cast<float>(scanHex(pair(2))) / 255.0f;
  color.blue = static_cast<float>(scanHex(pair(4))) / 255.0f;
  color.alpha = 1.0f;
  return color;
}

bool ColorPickerController::isHexValue(std::string_view text) {
  return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) { return hexDigit(c) >= 0; });
}
