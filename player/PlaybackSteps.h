#pragma once

// The player screen's stepped values: speed, volume with software gain,
// channel selection and seek positions. Pure functions, so the rules are
// tested without a screen.
namespace PlaybackSteps {

inline constexpr float kMinSpeed = 0.3f;
inline constexpr float kMaxSpeed = 4.0f;
inline constexpr float kMaxVolume = 10.0f;

// One speed step up or down: tenths below 2.0, halves above; kept within
// 0.3 ... 4.0. The step is taken from the speed rounded down to tenths.
float speedUp(float speed);
float speedDown(float speed);

// The core's channel selection for the two mutes: 0 both, 1 the left on
// both outputs (right muted), 2 the right on both (left muted), 3 silence.
int channelFor(bool leftMute, bool rightMute);

// A seek position moved by `delta` seconds from `position` for the buttons
// and drags: at or past `total` it becomes total - 10 (never below 0), at
// 0 or below it becomes 0. An unknown duration (total 0 or less) has no
// end clamp.
int steppedPosition(int position, int delta, int total);

}  // namespace PlaybackSteps
