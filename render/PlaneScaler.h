#pragma once

#include <cstdint>
#include <vector>

// Scales one 8-bit plane with two taps each way (bilinear), weights in
// 64ths, sampling at the centres of the output pixels. Rows are first
// blended into one row, which is then filtered across; with AVX-512 VBMI a
// block of 64 output pixels takes its taps from a 128-byte window of that
// row with two byte permutes, where libswscale's filter gathers its taps one
// by one. Made for sizes shrinking by less than half or growing (a picture
// shown at half its size or less is halved first); suits() says which. The
// tables are kept while the sizes stay. One thread at a time.
class PlaneScaler {
 public:
  // Whether the scaler takes a plane of `width` x `height` to `toWidth` x
  // `toHeight`: every size positive and the output more than half the input
  // both ways.
  static bool suits(int width, int height, int toWidth, int toHeight);

  // Scales `source` (rows `sourceStride` bytes apart) of `width` x `height`
  // into `destination` (rows `destinationStride` apart) of `toWidth` x
  // `toHeight`. False, writing nothing, when the sizes do not suit.
  bool scale(const uint8_t* source, int sourceStride, int width, int height, uint8_t* destination,
             int destinationStride, int toWidth, int toHeight);

  // Without the byte-permute version, as on a processor without it (tests
  // compare the two). Process-wide.
  static void setPortableOnly(bool portable);

 private:
  // Where output position i takes its taps in a line of `from` samples
  // shown as `to`: the first tap's index and the second tap's weight.
  static void taps(int from, int to, std::vector<int32_t>& index, std::vector<uint8_t>& weight);
  void prepare(int width, int height, int toWidth, int toHeight);
  void blendRows(const uint8_t* source, int sourceStride, int y);
  void filterRow(uint8_t* out) const;
  // Output pixels `from` to the row's end, one at a time.
  void filterColumns(uint8_t* out, int from) const;

  int width_ = 0, height_ = 0, toWidth_ = 0, toHeight_ = 0;
  std::vector<int32_t> columns_, rows_;
  std::vector<uint8_t> columnWeights_, rowWeights_;
  // The blended row, padded so the 128-byte windows and the second tap
  // never read past it.
  std::vector<uint8_t> row_;
  // For the byte-permute version, per block of 64 output pixels: the
  // window's start in the row, then both taps' offsets in the window and
  // both taps' weights, interleaved (first, second) per pixel. Empty when
  // some block's taps do not fit one window.
  std::vector<int32_t> blockStart_;
  std::vector<uint8_t> blockOffsets_;
  std::vector<int8_t> blockWeights_;
};
