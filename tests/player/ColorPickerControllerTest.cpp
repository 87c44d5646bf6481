/*
 * Checks the text form the picker uses for colours. Writing truncates each channel to 0–255 and
 * gives six upper-case hex digits. Reading takes the text pair by pair the way a number scanner
 * does, so a leading blank is skipped, a pair stops at the first non-hex character, and missing
 * pairs read 0. Components outside 0–1 still give six digits. isHexValue accepts exactly six hex
 * digits of either case and nothing else.
 */
#include <gtest/gtest.h>

#include "player/ColorPickerController.h"

namespace {
ui::Color rgb(float r, float g, float b, float a = 1) { return ui::Color::colorWithRed_green_blue_alpha(r, g, b, a); }
}  // namespace

TEST(ColorHexForm, WorkedExamples) {
  // 0.5 × 255 = 127.5, which truncates to 127, hex 7F.
  EXPECT_EQ(ColorPickerController::hexValueFromColor(rgb(1.0f, 0.5f, 0.0f)), "FF7F00");
  EXPECT_EQ(ColorPickerController::colorFromHexValue("FF7F00"), rgb(1.0f, 127.0f / 255.0f, 0.0f));
  EXPECT_EQ(ColorPickerController::colorFromHexValue("ff7f00"), ColorPickerController::colorFromHexValue("FF7F00"));

  const float third = 1.0f / 3.0f;
  // A third of 255 is 85, which is 55 in hex.
  EXPECT_EQ(ColorPickerController::hexValueFromColor(rgb(third, third, third)), "555555");
  EXPECT_EQ(ColorPickerController::colorFromHexValue("555555"), rgb(85.0f / 255.0f, 85.0f / 255.0f, 85.0f / 255.0f));

  // Red is 0.2 × 255 = 51 and green is 0.999 × 255 = 254.745, truncated to 254. The float fields
  // keep the input as given.
  const RgbColor channels = ColorPickerController::rgbColorFromColor(rgb(0.2f, 0.999f, 1.0f, 0.5f));
  EXPECT_EQ(channels.redValue, 51);
  EXPECT_EQ(channels.greenValue, 254);  // truncated, not rounded
  EXPECT_EQ(channels.blueValue, 255);
  EXPECT_EQ(channels.green, 0.999f);
}

TEST(ColorHexForm, EveryChannelValueSurvivesARoundTrip) {
  // Each value 0–255 appears in every channel position, written once in upper case and once in
  // lower case. Both spellings must come back in upper case.
  for (int v = 0; v < 256; ++v) {
    const int other = 255 - v;
    char hex[7];
    // Seven bytes hold the six digits plus the terminator.
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", v, other, v);
    EXPECT_EQ(ColorPickerController::hexValueFromColor(ColorPickerController::colorFromHexValue(hex)), hex);
    char lower[7];
    std::snprintf(lower, sizeof lower, "%02x%02x%02x", other, v, other);
    std::string upper = lower;
    // The char goes through unsigned char so that toupper never sees a negative value.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ColorPickerController::hexValueFromColor(ColorPickerController::colorFromHexValue(lower)), upper);
  }
}

TEST(ColorHexForm, ReadsEachPairTheWayAScannerDoes) {
  const struct {
    const char* text;
    float red, green, blue;
  } cases[] = {
      {" F10FF", 15, 16, 255},  // leading blank skipped
      {"G01000", 0, 16, 0},     // no digit reads 0
      {"1G0000", 1, 0, 0},      // stops at the first other character
      {"0x0000", 0, 0, 0},      // a bare prefix has no digits
      {"FF", 255, 0, 0},        // missing pairs read as nothing
      {"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const ui::Color color = ColorPickerController::colorFromHexValue(c.text);
    EXPECT_EQ(color, rgb(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f)) << '"' << c.text << '"';
  }
}

TEST(ColorHexForm, OutOfRangeComponentsStillGiveSixDigits) {
  EXPECT_EQ(ColorPickerController::hexValueFromColor(rgb(-0.5f, 1.5f, 0.0f)), "00FF00");
  // Channel values −1, 300 and 16 give 00, FF and 10.
  EXPECT_EQ(ColorPickerController::hexValueFromRgbColor({-1, 300, 16, 0, 0, 0}), "00FF10");
}

TEST(ColorHexForm, StorageFormCheck) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"00ff7F", true},  {"FFFFF", false},  {"FFFFFFF", false},
               {"FFFFFG", false}, {" FFFFF", false}, {"", false}};
  // Unlike colorFromHexValue, this check rejects a leading blank, so " FFFFF" fails even though it
  // reads as a colour.
  for (const auto& c : cases) EXPECT_EQ(ColorPickerController::isHexValue(c.text), c.ok) << '"' << c.text << '"';
}
