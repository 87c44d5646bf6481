/*
 * Scales one 8-bit plane with bilinear filtering in 64ths, for sizes shrunk by less than half or
 * enlarged. prepare builds the per-size tap tables once. For each output row, scale then blends
 * the two source rows around it into row_ (blendRows) and samples row_ horizontally into the
 * destination (filterRow). On x86-64 GCC-style builds, AVX-512 paths handle whole 64-byte spans
 * and 64-pixel blocks when the CPU has VBMI and BW and setPortableOnly is off; portable loops
 * finish whatever they leave.
 */
#include "render/PlaneScaler.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PETREL_VBMI_BUILD 1
#endif

namespace {

// Weights are out of 64, so every weight fits a signed byte for maddubs and a 255 x 64 product
// fits a 16-bit lane.
constexpr int kOne = 64;      // a whole tap weight
constexpr int kBlock = 64;    // output pixels per permute block
constexpr int kWindow = 128;  // bytes two permute registers hold
// row_ keeps this many zeroed bytes past its width, so a 128-byte window load, or the second tap
// of the last column, stays inside the buffer.
constexpr int kRowPadding = kWindow + 1;

// Set through setPortableOnly and read through wide() on each row, so a change takes effect from
// the next row drawn.
std::atomic<bool> gPortableOnly{false};

#ifdef PETREL_VBMI_BUILD
bool hasVbmi() {
  // CPU features are probed once, on first use, and the answer is cached.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  }();
  return has;
}

// One row of blocks: each block's 64 pixels from the 128 bytes at its
// start, as (first, second) tap pairs weighed and summed by maddubs.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void filterBlocksVbmi(const uint8_t* row, const int32_t* starts,
                                                                             const uint8_t* offsets,
                                                                             const int8_t* weights, int blocks,
                                                                             uint8_t* out) {
  const __m512i half = _mm512_set1_epi16(kOne / 2);
  for (int b = 0; b < blocks; ++b) {
    const uint8_t* window = row + starts[b];
    const __m512i low = _mm512_loadu_si512(window);
    const __m512i high = _mm512_loadu_si512(window + 64);
    const uint8_t* o = offsets + size_t(b) * 2 * kBlock;
    const int8_t* w = weights + size_t(b) * 2 * kBlock;
    for (int part = 0; part < 2; ++part) {
      // The offsets index 0 to 127 across low and then high, so the 128-byte window gives each of
      // 32 outputs its two neighbouring input bytes.
      const __m512i pairs = _mm512_permutex2var_epi8(low, _mm512_loadu_si512(o + 64 * part), high);
      __m512i sum = _mm512_maddubs_epi16(pairs, _mm512_loadu_si512(w + 64 * part));
      // Adding 32 before shifting by 6 rounds to nearest; since each pair of weights sums to 64,
      // results stay within 0 to 255 and the truncating narrow keeps them intact.
      sum = _mm512_srli_epi16(_mm512_add_epi16(sum, half), 6);
      const __m256i bytes = _mm512_maskz_cvtepi16_epi8(~__mmask32(0), sum);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b * kBlock + 32 * part), bytes);
    }
  }
}

// Two rows blended 64 bytes at a time: bytes of both rows interleaved, as
// (top, bottom) pairs weighed and summed by maddubs; the pack undoes the
// interleave lane by lane.
__attribute__((target("avx512f,avx512bw"))) int blendRowsAvx512(const uint8_t* top, const uint8_t* bottom,
                                                                unsigned upper, unsigned lower, int width,
                                                                uint8_t* out) {
  // Each 16-bit word carries upper in its low byte and lower in its high byte, matching the (top,
  // bottom) order the byte unpack produces.
  const __m512i weights = _mm512_set1_epi16(int16_t(upper | (lower << 8)));
  const __m512i half = _mm512_set1_epi16(kOne / 2);
  int x = 0;
  for (; x + 64 <= width; x += 64) {
    const __m512i t = _mm512_loadu_si512(top + x), b = _mm512_loadu_si512(bottom + x);
    __m512i low = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(t, b), weights);
    __m512i high = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(t, b), weights);
    low = _mm512_srli_epi16(_mm512_add_epi16(low, half), 6);
    high = _mm512_srli_epi16(_mm512_add_epi16(high, half), 6);
    _mm512_storeu_si512(out + x, _mm512_packus_epi16(low, high));
  }
  // The returned count is how far the vector loop got; the caller finishes the remaining bytes one
  // at a time.
  return x;
}
#endif

bool wide() {
#ifdef PETREL_VBMI_BUILD
  return !gPortableOnly.load(std::memory_order_relaxed) && hasVbmi();
#else
  return false;
#endif
}

}  // namespace

void PlaneScaler::setPortableOnly(bool portable) { gPortableOnly = portable; }

bool PlaneScaler::suits(int width, int height, int toWidth, int toHeight) {
  return width > 0 && height > 0 && toWidth > 0 && toHeight > 0 && 2 * toWidth > width && 2 * toHeight > height;
}

void PlaneScaler::taps(int from, int to, std::vector<int32_t>& index, std::vector<uint8_t>& weight) {
  index.resize(size_t(to));
  weight.resize(size_t(to));
  for (int i = 0; i < to; ++i) {
    // The centre of output pixel i, in 64ths of an input pixel.
    const int64_t centre = (int64_t(2 * i + 1) * from * kOne) / (int64_t(2) * to) - kOne / 2;
    const int64_t at = std::clamp<int64_t>(centre, 0, int64_t(from - 1) * kOne);
    int32_t first = int32_t(at / kOne);
    int weightOfSecond = int(at % kOne);
    // The last sample: its own tap, reached as the second of a pair.
    if (first == from - 1 && from > 1) {
      first = from - 2;
      weightOfSecond = kOne;
    }
    index[size_t(i)] = first;
    weight[size_t(i)] = uint8_t(weightOfSecond);
  }
}

void PlaneScaler::prepare(int width, int height, int toWidth, int toHeight) {
  // Nothing is recomputed while the four sizes stay the same, so successive pictures of one size
  // reuse the tables.
  if (width == width_ && height == height_ && toWidth == toWidth_ && toHeight == toHeight_) return;
  width_ = width;
  height_ = height;
  toWidth_ = toWidth;
  toHeight_ = toHeight;
  taps(width, toWidth, columns_, columnWeights_);
  taps(height, toHeight, rows_, rowWeights_);
  row_.assign(size_t(width) + kRowPadding, 0);

  // Only whole 64-pixel blocks get vector tables; the remaining toWidth % 64 pixels go through
  // filterColumns.
  const int blocks = toWidth / kBlock;
  blockStart_.resize(size_t(blocks));
  blockOffsets_.resize(size_t(blocks) * 2 * kBlock);
  blockWeights_.resize(size_t(blocks) * 2 * kBlock);
  for (int b = 0; b < blocks; ++b) {
    const int32_t start = columns_[size_t(b) * kBlock];
    blockStart_[size_t(b)] = start;
    for (int i = 0; i < kBlock; ++i) {
      const size_t x = size_t(b) * kBlock + size_t(i);
      const int32_t offset = columns_[x] - start;
      // The second tap at offset + 1 must stay inside the 128-byte window, and shrinking by close
      // to half can spread 64 outputs over more input than that.
      if (offset + 1 >= kWindow) {
        // Too far apart for one window: the portable filter does every row.
        blockStart_.clear();
        return;
      }
      const size_t pair = size_t(b) * 2 * kBlock + 2 * size_t(i);
      blockOffsets_[pair] = uint8_t(offset);
      blockOffsets_[pair + 1] = uint8_t(offset + 1);
      // The pair's weights sum to 64, with the first tap getting 64 - w and the second w, the same
      // split the portable filter uses.
      blockWeights_[pair] = int8_t(kOne - columnWeights_[x]);
      blockWeights_[pair + 1] = int8_t(columnWeights_[x]);
    }
  }
}

void PlaneScaler::blendRows(const uint8_t* source, int sourceStride, int y) {
  const int first = rows_[size_t(y)];
  // The second row is clamped to the last one, so a one-row source blends that row with itself.
  const int second = std::min(first + 1, height_ - 1);
  const uint8_t* top = source + size_t(first) * size_t(sourceStride);
  const uint8_t* bottom = source + size_t(second) * size_t(sourceStride);
  const unsigned lower = rowWeights_[size_t(y)], upper = kOne - lower;
  uint8_t* out = row_.data();
  // A zero weight for the lower row means the result is exactly the top row, so it is copied and
  // the arithmetic is skipped.
  if (lower == 0) {
    std::memcpy(out, top, size_t(width_));
    return;
  }
  int x = 0;
#ifdef PETREL_VBMI_BUILD
  if (wide()) x = blendRowsAvx512(top, bottom, upper, lower, width_, out);
#endif
  // Example: top 100, bottom 200 and lower 16 give (100 * 48 + 200 * 16 + 32) / 64 = 125.
  for (; x < width_; ++x) out[x] = uint8_t((top[x] * upper + bottom[x] * lower + kOne / 2) / kOne);
}

void PlaneScaler::filterColumns(uint8_t* out, int from) const {
  const uint8_t* row = row_.data();
  for (int x = from; x < toWidth_; ++x) {
    const uint8_t* tap = row + columns_[size_t(x)];
    const unsigned second = columnWeights_[size_t(x)];
    out[x] = uint8_t((tap[0] * (kOne - second) + tap[1] * second + kOne / 2) / kOne);
  }
}

void PlaneScaler::filterRow(uint8_t* out) const {
  int done = 0;
#ifdef PETREL_VBMI_BUILD
  // An empty blockStart_ means prepare found a block too spread out for one window, so every pixel
  // takes the portable path.
  if (!blockStart_.empty() && wide()) {
    const int blocks = int(blockStart_.size());
    filterBlocksVbmi(row_.data(), blockStart_.data(), blockOffsets_.data(), blockWeights_.data(), blocks, out);
    done = blocks * kBlock;
  }
#endif
  filterColumns(out, done);  // all, or the pixels after the last whole block
}

bool PlaneScaler::scale(const uint8_t* source, int sourceStride, int width, int height, uint8_t* destination,
                        int destinationStride, int toWidth, int toHeight) {
  // Reductions to half or less, and strides shorter than a row, are refused before any table is
  // built or any byte is written.
  if (!suits(width, height, toWidth, toHeight) || sourceStride < width || destinationStride < toWidth) return false;
  prepare(width, height, toWidth, toHeight);
  for (int y = 0; y < toHeight; ++y) {
    blendRows(source, sourceStride, y);
    filterRow(destination + size_t(y) * size_t(destinationStride));
  }
  return true;
}
