#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

// Conversion of one decoded audio frame into what the audio output plays:
// interleaved signed 16-bit samples, mono for a one-channel frame and
// stereo for two to eight channels. Unsigned 8-bit frames stay 8-bit here
// (the audio decode widens them afterwards). Conversions work in place in
// the frame's own buffers, which the next decode call resets anyway.

// Converts the frame into `dst` and stores the byte count in `*outbytes`
// (0 when the frame has no channels, more than eight, or a sample format
// with no conversion). Always returns 0.
int audio_frame_to_s16(uint8_t* dst, int32_t* outbytes, AVFrame* frame);

// Converts `bytes` bytes of samples in format `fmt` (an AVSampleFormat; a
// planar format is treated like its interleaved form) from `src` into `dst`,
// which may be the same buffer. Stores the converted byte count in
// `*outbytes` (left untouched for a format with no conversion) and returns
// the number of samples converted.
int audio_plane_to_s16(uint8_t* dst, uint8_t* src, int bytes, int32_t* outbytes, int fmt);

// Mixes a frame of two to eight channels down to interleaved stereo in
// `dst`. Where the fixed table for the channel count keeps every channel
// on its side (stereo, 2.1, 3.1, 4.1, 5.1, 6.1, 7.1, 7.1 wide) the table
// mixes: the fronts weigh 1/2, the centre 1/2 with four channels and 1/4
// with more, the surrounds 1/4 or 1/8 each, every term's division dropping
// its fraction. Other layouts, which the table would leave a channel out
// of or put on the wrong side, are mixed by position: each channel goes to
// the side its position in the layout says (centre channels to both,
// low-frequency effects to neither); per side, the front channels weigh
// 1/2, the centre 1/4 and the surrounds 1/4 together (a missing group's
// share goes to the others). No sum can clip. A frame without a known
// layout gets the common layout for its count (3.0, quad, 5.0, 5.1, 6.1,
// 7.1).
void mix_to_stereo(AVFrame* frame, uint8_t* dst, int32_t* outbytes);
