#pragma once

#include <cstddef>
#include <cstdint>

// Per-sample and per-pixel routines for the audio output path and the still
// image. They keep no state, allocate nothing and check nothing: callers hand
// over whole groups (64-byte PCM blocks, 8-pixel columns, row pairs) and deal
// with any remainder themselves. Results are exact integer arithmetic, the
// same on every processor.

// Copies one channel of interleaved stereo PCM over the other, in place, for
// `blocks` 64-byte blocks. `bits` is 8, 16 or 32; any other value means 64-bit
// samples. `direction` 0 copies left over right, any other value right over
// left.
void copy_channel_lr(void* buffer, int blocks, int bits, int direction);

// Applies a fixed-point gain to `blocks` 64-byte blocks of PCM from `source`
// into `destination` (which may be `source`). The gain has 4 fractional bits
// for unsigned 8-bit samples (its low 8 bits are used), 11 for signed 16-bit
// samples (its low 16 bits, as a signed number) and 15 for signed 32-bit
// samples. Products are shifted right without rounding and saturated to the
// sample range. Any `bits` other than 8, 16 or 32 writes nothing.
void amplify_volume(const void* source, int blocks, int bits, int gain, void* destination);

// Converts a planar YUV 4:2:0 picture to 4-byte pixels R, G, B, 0 with rows
// packed at 4 x `width` bytes. `planes` holds the Y, U and V plane pointers;
// `stride` is the Y row stride in bytes, the chroma stride is half of it.
// `width` is a multiple of 8, `height` even. `offset` is added to 74 x Y in
// 1/64 units (wrapping at 16 bits) before the video-range BT.601 terms, so a
// caller that wants the black level removed passes it here. Returns 0.
int yuv_rgb888a_neon(const uint8_t* const planes[3], int stride, uint8_t* destination, int width, int height,
                     int16_t offset);

// The same colours as yuv_rgb888a_neon with offset 0, written as the bytes
// B, G, R, 255: opaque pixels in the order of a window's own pixels, which a
// software GL copies to the screen as they are.
void yuv_bgra_opaque(const uint8_t* const planes[3], int stride, uint8_t* destination, int width, int height);

// Makes `count` 4-byte pixels opaque: sets every fourth byte, from byte 3,
// to 255 and leaves the others as they are. For callers of the converter
// above that need an alpha channel; whole 32-bit words at a time, so it
// runs in vector registers, unlike a byte-by-byte pass.
void rgba_fill_alpha(uint8_t* pixels, size_t count);

// Halves one picture plane in both directions: every byte of the
// `width` x `height` destination is the rounded mean of the 2 x 2 block of
// the source below it, so the source holds 2 x `width` by 2 x `height`
// bytes. Strides are in bytes. A picture shown at half its size or less is
// halved this way before the finer scaling, which then reads a quarter of
// the bytes.
void plane_halve(const uint8_t* source, int sourceStride, uint8_t* destination, int destinationStride, int width,
                 int height);

// Splits rows of interleaved bytes a0 b0 a1 b1 ... into the even bytes
// (written contiguously from `destinationA`) and the odd bytes (from
// `destinationB`). Each row is `groups64` 64-byte groups followed by
// `groups8` 8-byte groups; `skip` bytes of the source follow each row.
void yuv_neon_copy(const uint8_t* source, uint8_t* destinationA, uint8_t* destinationB, int rows, int groups64,
                   int groups8, int skip);
