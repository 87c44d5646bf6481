/*
 * Checks the player's stepping rules through PlaybackSteps' static functions. Speeds go up and
 * down in tenths to 2.0, then in halves to 4.0, and stop at the slowest and fastest values.
 * channelFor maps two flags to codes 0–3. steppedPosition moves a position by a delta, floors it
 * at 0, and, when the total is known, pulls a result at or past the end back to ten before it.
 * Speeds are compared as two-decimal labels.
 */
#include "player/PlaybackSteps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string label(float speed) {
  char text[16];
  // Two decimals hide float drift from repeated steps: 1.9000001 still shows as "1.90".
  std::snprintf(text, sizeof text, "%.02f", speed);
  return text;
}

// The speed after `presses` steps from `from`, as the label shows it.
std::string after(float from, int presses, float (*step)(float)) {
  float s = from;
  for (int i = 0; i < presses; ++i) s = step(s);
  return label(s);
}

TEST(PlaybackSteps, SpeedStepsAddToTheSpeed) {
  struct Case {
    float from;
    int presses;
    bool up;
    const char* shows;
  };
  // From 1.0, nine steps up reach 1.90 and the tenth reaches 2.00; the eleventh jumps to 2.50.
  // Down from 2.5, the steps go 2.00, then 1.90. Six steps down from 1.0 reach 0.40, and the
  // seventh stops at 0.30.
  for (const Case& c : {Case{1.0f, 9, true, "1.90"}, Case{1.0f, 10, true, "2.00"}, Case{1.0f, 11, true, "2.50"},
                        Case{1.0f, 30, true, "4.00"}, Case{4.0f, 1, true, "4.00"}, Case{2.5f, 1, false, "2.00"},
                        Case{2.5f, 2, false, "1.90"}, Case{0.3f, 1, false, "0.30"}, Case{1.0f, 7, false, "0.30"},
                        Case{1.0f, 6, false, "0.40"}, Case{4.0f, 4, false, "2.00"}}) {
    EXPECT_EQ(after(c.from, c.presses, c.up ? PlaybackSteps::speedUp : PlaybackSteps::speedDown), c.shows)
        << c.from << (c.up ? " up " : " down ") << c.presses;
  }
}

TEST(PlaybackSteps, EveryStepFromSlowestToFastest) {
  std::vector<std::string> seen;
  // The loop ends once the label reads 4.00. The size assertion stops it if the steps never reach
  // that value.
  for (float s = PlaybackSteps::kMinSpeed; seen.empty() || seen.back() != "4.00"; s = PlaybackSteps::speedUp(s)) {
    seen.push_back(label(s));
    ASSERT_LT(seen.size(), 40u);
  }
  ASSERT_EQ(seen.size(), 22u);  // 0.3 ... 2.0 in tenths, then 2.5 ... 4.0 in halves
  // 0.3 + 7 × 0.1 is 1.0, so index 7 holds 1.00.
  EXPECT_EQ(seen[7], "1.00");
  EXPECT_EQ(seen[17], "2.00");
  EXPECT_EQ(seen[18], "2.50");
}

TEST(PlaybackSteps, ChannelCodes) {
  // The first flag counts 2 and the second counts 1.
  EXPECT_EQ(PlaybackSteps::channelFor(false, false), 0);
  EXPECT_EQ(PlaybackSteps::channelFor(false, true), 1);
  EXPECT_EQ(PlaybackSteps::channelFor(true, false), 2);
  EXPECT_EQ(PlaybackSteps::channelFor(true, true), 3);
}

TEST(PlaybackSteps, SteppedPositions) {
  struct Case {
    int position, delta, total, expected;
  };
  // The end pull applies only at or past the total. 589 + 30 = 619 stays, while 590 + 30 = 620
  // becomes 620 − 10 = 610. With a total of 8, 5 + 30 is pulled to −2, which the floor turns into
  // 0.
  for (const Case& c :
       {Case{0, 30, 620, 30}, Case{600, 30, 620, 610}, Case{590, 30, 620, 610}, Case{589, 30, 620, 619},
        Case{20, -30, 620, 0}, Case{30, -30, 620, 0}, Case{5, 30, 8, 0},  // a short item: total - 10 would be negative
        Case{700, 30, 0, 730},                                            // unknown duration: no end clamp
        Case{10, -30, 0, 0}})
    EXPECT_EQ(PlaybackSteps::steppedPosition(c.position, c.delta, c.total), c.expected)
        << c.position << " + " << c.delta << " of " << c.total;
}

}  // namespace
