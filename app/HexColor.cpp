#include "app/HexColor.h"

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

RgbColor HexColor::rgbColorFromColor(const ui::Color& color) {
  double r = 0, g = 0, b = 0;
  color.getRed_green_blue_alpha(&r, &g, &b, nullptr);  // a pattern reads as black
  RgbColor rgb;
  rgb.red = static_cast<float>(r);
  rgb.green = static_cast<float>(g);
  rgb.blue = static_cast<float>(b);
  rgb.redValue = channel(rgb.red);
  rgb.greenValue = channel(rgb.green);
  rgb.blueValue = channel(rgb.blue);
  return rgb;
}

std::string HexColor::hexValueFromRgbColor(const RgbColor& rgb) {
  auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  return base::stringWithFormat("%02X%02X%02X", clamp(rgb.redValue), clamp(rgb.greenValue), clamp(rgb.blueValue));
}

std::string HexColor::hexValueFromColor(const ui::Color& color) {
  return hexValueFromRgbColor(rgbColorFromColor(color));
}

ui::Color HexColor::colorFromHexValue(std::string_view hex) {
  auto pair = [&](size_t at) { return at < hex.size() ? hex.substr(at, 2) : std::string_view(); };
  // Single precision, as the stored colours have always been read.
  auto component = [&](size_t at) { return static_cast<float>(scanHex(pair(at))) / 255.0f; };
  return ui::Color::colorWithRed_green_blue_alpha(component(0), component(2), component(4), 1.0);
}

bool HexColor::isHexValue(std::string_view text) {
  return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) { return hexDigit(c) >= 0; });
}
