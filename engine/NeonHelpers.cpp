#include "engine/NeonHelpers.h"

#include <algorithm>
#include <bit>
#include <cstring>

// The loops below are written so that the compiler turns them into vector
// code: fixed-size element copies through memcpy (plain unaligned loads and
// stores once compiled), no early exits, and 16-bit arithmetic wherever the
// value ranges allow it.

namespace {

constexpr int kBlockBytes = 64;

template <typename T>
T load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T>
void store(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// Copies the first half of every `2 * sampleBytes`-byte frame over the second
// half (or the reverse), leaving everything else as it is.
template <int sampleBytes>
void copyChannel(uint8_t* buffer, int frames, bool rightOverLeft) {
  constexpr int frameBytes = 2 * sampleBytes;
  const int from = rightOverLeft ? sampleBytes : 0;
  const int to = sampleBytes - from;
  for (int i = 0; i < frames; ++i) {
    uint8_t* frame = buffer + i * frameBytes;
    uint8_t sample[sampleBytes];
    std::memcpy(sample, frame + from, sampleBytes);
    std::memcpy(frame + to, sample, sampleBytes);
  }
}

// Sample layouts for the gain: how one sample is read, scaled and written.
void amplify8(const uint8_t* source, uint8_t* destination, int count, int gain) {
  const unsigned factor = static_cast<uint8_t>(gain);
  for (int i = 0; i < count; ++i) {
    const unsigned scaled = (source[i] * factor) >> 4;  // at most 65025 >> 4
    destination[i] = static_cast<uint8_t>(std::min(scaled, 255u));
  }
}

void amplify16(const uint8_t* source, uint8_t* destination, int count, int gain) {
  const int factor = static_cast<int16_t>(static_cast<uint16_t>(gain));
  for (int i = 0; i < count; ++i) {
    const int scaled = (load<int16_t>(source + 2 * i) * factor) >> 11;
    store<int16_t>(destination + 2 * i, static_cast<int16_t>(std::clamp(scaled, -32768, 32767)));
  }
}

void amplify32(const uint8_t* source, uint8_t* destination, int count, int gain) {
  constexpr int64_t lowest = INT32_MIN, highest = INT32_MAX;
  for (int i = 0; i < count; ++i) {
    const int64_t scaled = (static_cast<int64_t>(load<int32_t>(source + 4 * i)) * gain) >> 15;
    store<int32_t>(destination + 4 * i, static_cast<int32_t>(std::clamp(scaled, lowest, highest)));
  }
}

// Colour conversion.
//
// Per channel the byte is clamp((y + c + 32) >> 6, 0, 255), with y the luma
// term o + 74Y wrapped to 16 bits and c a chroma term: R uses 102V - 13034,
// B uses 129U - 16483 and G the sum 9895 - 52V - 25U of its two terms. The
// 16-bit saturations between the additions never change a byte: a value they
// clip already lies where the final clamp gives 0 or 255 (255 from 16288 up,
// 0 at -33 and below), and the second G term is within +-3219, too small to
// bring a clipped value back into range. The sums themselves need 17 bits.

int redTerm(int v) { return 102 * v - 13034; }
int greenTerm(int u, int v) { return 9895 - 52 * v - 25 * u; }
int blueTerm(int u) { return 129 * u - 16483; }

// The usual case: o + 74Y does not wrap, so the sums y + c + 32 run from
// o - 16451 to o + 35314. Lifting them by the smallest whole number of 64s
// (`lift`) that brings o - 16451 to 0 or above puts them all in 0..51828,
// so each channel runs in unsigned 16-bit lanes: the chroma term and all
// constants become one biased term per pixel, and the lift comes off again,
// saturating at 0, after the shift.
constexpr int kLargestOffsetWithoutWrap = 32767 - 74 * 255;

class BiasedPath {
 public:
  using Term = uint16_t;

  explicit BiasedPath(int offset)
      : lift_((16483 - 32 - offset + 63) / 64),  // positive for offsets up to the limit
        bias_(offset + 32 + 64 * lift_) {}

  Term red(int v) const { return static_cast<Term>(redTerm(v) + bias_); }
  Term green(int u, int v) const { return static_cast<Term>(greenTerm(u, v) + bias_); }
  Term blue(int u) const { return static_cast<Term>(blueTerm(u) + bias_); }

  uint8_t byte(uint8_t luma, Term term) const {
    const uint16_t shifted = static_cast<uint16_t>(74 * luma + term) >> 6;
    const uint16_t value = std::max(shifted, lift_) - lift_;  // a saturating subtraction
    return static_cast<uint8_t>(std::min<uint16_t>(value, 255));
  }

 private:
  uint16_t lift_;
  int bias_;
};

// Offsets that make the luma term wrap: plain 32-bit arithmetic.
class WrappingPath {
 public:
  using Term = int32_t;

  explicit WrappingPath(int16_t offset) : offset_(offset) {}

  Term red(int v) const { return redTerm(v) + 32; }
  Term green(int u, int v) const { return greenTerm(u, v) + 32; }
  Term blue(int u) const { return blueTerm(u) + 32; }

  uint8_t byte(uint8_t luma, Term term) const {
    const int y = static_cast<int16_t>(offset_ + 74 * luma);
    return static_cast<uint8_t>(std::clamp((y + term) >> 6, 0, 255));
  }

 private:
  int16_t offset_;
};

// Chroma terms are spread to one entry per pixel for a run of a row pair,
// so the pixel loops read every array contiguously. Width is a multiple of 8
// and so is the run length.
constexpr int kRun = 256;

// Two bytes as one 16-bit store: the pixel loop then writes R G and B 0 as
// two interleaved halfword streams, which vectorise as plain unpacks rather
// than a byte-by-byte scatter.
inline uint16_t bytePair(uint8_t first, uint8_t second) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<uint16_t>(first | second << 8);
  else
    return static_cast<uint16_t>(first << 8 | second);
}

// The two byte orders pictures are made in: R G B 0 for the still image,
// B G R 255 (opaque, the window's own order) for a software GL's screen.
enum class Order { Rgb0, BgrOpaque };

template <Order order, typename Path>
void convertLine(const uint8_t* luma, const typename Path::Term* red, const typename Path::Term* green,
                 const typename Path::Term* blue, uint8_t* out, int count, const Path& path) {
  const typename Path::Term* first = order == Order::Rgb0 ? red : blue;
  const typename Path::Term* third = order == Order::Rgb0 ? blue : red;
  const uint8_t fourth = order == Order::Rgb0 ? 0 : 255;
  for (int x = 0; x < count; ++x) {
    store<uint16_t>(out + 4 * x, bytePair(path.byte(luma[x], first[x]), path.byte(luma[x], green[x])));
    store<uint16_t>(out + 4 * x + 2, bytePair(path.byte(luma[x], third[x]), fourth));
  }
}

template <Order order = Order::Rgb0, typename Path>
void convertPicture(const uint8_t* const planes[3], int stride, uint8_t* destination, int width, int height,
                    const Path& path) {
  using Term = typename Path::Term;
  const uint8_t* luma = planes[0];
  const uint8_t* u = planes[1];
  const uint8_t* v = planes[2];
  const int chromaStride = stride / 2;
  const int rowBytes = 4 * width;
  Term red[kRun], green[kRun], blue[kRun];
  for (int row = 0; row < height; row += 2) {
    for (int x0 = 0; x0 < width; x0 += kRun) {
      const int count = std::min(kRun, width - x0);
      for (int c = 0; c < count / 2; ++c) {
        const int cb = u[x0 / 2 + c], cr = v[x0 / 2 + c];
        red[2 * c] = red[2 * c + 1] = path.red(cr);
        green[2 * c] = green[2 * c + 1] = path.green(cb, cr);
        blue[2 * c] = blue[2 * c + 1] = path.blue(cb);
      }
      convertLine<order>(luma + x0, red, green, blue, destination + 4 * x0, count, path);
      convertLine<order>(luma + stride + x0, red, green, blue, destination + rowBytes + 4 * x0, count, path);
    }
    luma += 2 * stride;
    u += chromaStride;
    v += chromaStride;
    destination += 2 * rowBytes;
  }
}

// On x86-64 the vector loops are also built for AVX2 and for AVX-512
// (whose 512-bit registers halve the instruction count of the pixel loop,
// the bound on the conversion), and the first call picks the widest the
// processor runs: a plain function pointer rather than load-time dispatch,
// which would run before the thread sanitizer is ready. clang builds keep
// the portable versions.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PETREL_WIDE_BUILDS 1
#define PETREL_AVX2 __attribute__((target("avx2"), flatten))
#define PETREL_AVX512 __attribute__((target("arch=x86-64-v4,prefer-vector-width=512"), flatten))
#endif

template <typename Routine>
Routine widest(Routine portable, [[maybe_unused]] Routine avx2, [[maybe_unused]] Routine avx512) {
#ifdef PETREL_WIDE_BUILDS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("x86-64-v4")) return avx512;
  if (__builtin_cpu_supports("avx2")) return avx2;
#endif
  return portable;
}

void convertBiasedPortable(const uint8_t* const planes[3], int stride, uint8_t* destination, int width, int height,
                           int16_t offset) {
  convertPicture(planes, stride, destination, width, height, BiasedPath(offset));
}

void convertOpaquePortable(const uint8_t* const planes[3], int stride, uint8_t* destination, int width, int height) {
  convertPicture<Order::BgrOpaque>(planes, stride, destination, width, height, BiasedPath(0));
}

// Every fourth byte to 255, a whole word at a time.
void fillAlphaPortable(uint8_t* pixels, size_t count) {
  // The alpha byte, wherever the byte order puts it in the word.
  constexpr uint32_t alpha = std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
  for (size_t i = 0; i < count; ++i) store<uint32_t>(pixels + 4 * i, load<uint32_t>(pixels + 4 * i) | alpha);
}

void halvePortable(const uint8_t* source, int sourceStride, uint8_t* destination, int destinationStride, int width,
                   int height) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* top = source + size_t(2 * y) * size_t(sourceStride);
    const uint8_t* bottom = top + sourceStride;
    uint8_t* out = destination + size_t(y) * size_t(destinationStride);
    for (int x = 0; x < width; ++x)
      out[x] = uint8_t((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
  }
}

#ifdef PETREL_WIDE_BUILDS
PETREL_AVX2 void halveAvx2(const uint8_t* source, int sourceStride, uint8_t* destination, int destinationStride,
                           int width, int height) {
  halvePortable(source, sourceStride, destination, destinationStride, width, height);
}
PETREL_AVX512 void halveAvx512(const uint8_t* source, int sourceStride, uint8_t* destination, int destinationStride,
                               int width, int height) {
  halvePortable(source, sourceStride, destination, destinationStride, width, height);
}
#else
constexpr auto halveAvx2 = halvePortable;
constexpr auto halveAvx512 = halvePortable;
#endif

#ifdef PETREL_WIDE_BUILDS
PETREL_AVX2 void convertBiasedAvx2(const uint8_t* const planes[3], int stride, uint8_t* destination, int width,
                                   int height, int16_t offset) {
  convertBiasedPortable(planes, stride, destination, width, height, offset);
}
PETREL_AVX512 void convertBiasedAvx512(const uint8_t* const planes[3], int stride, uint8_t* destination, int width,
                                       int height, int16_t offset) {
  convertBiasedPortable(planes, stride, destination, width, height, offset);
}
PETREL_AVX2 void convertOpaqueAvx2(const uint8_t* const planes[3], int stride, uint8_t* destination, int width,
                                   int height) {
  convertOpaquePortable(planes, stride, destination, width, height);
}
PETREL_AVX512 void convertOpaqueAvx512(const uint8_t* const planes[3], int stride, uint8_t* destination, int width,
                                       int height) {
  convertOpaquePortable(planes, stride, destination, width, height);
}
PETREL_AVX2 void fillAlphaAvx2(uint8_t* pixels, size_t count) { fillAlphaPortable(pixels, count); }
PETREL_AVX512 void fillAlphaAvx512(uint8_t* pixels, size_t count) { fillAlphaPortable(pixels, count); }
#else
constexpr auto convertBiasedAvx2 = convertBiasedPortable;
constexpr auto convertBiasedAvx512 = convertBiasedPortable;
constexpr auto convertOpaqueAvx2 = convertOpaquePortable;
constexpr auto convertOpaqueAvx512 = convertOpaquePortable;
constexpr auto fillAlphaAvx2 = fillAlphaPortable;
constexpr auto fillAlphaAvx512 = fillAlphaPortable;
#endif

void convertBiased(const uint8_t* const planes[3], int stride, uint8_t* destination, int width, int height,
                   int16_t offset) {
  static const auto convert = widest(convertBiasedPortable, convertBiasedAvx2, convertBiasedAvx512);
  convert(planes, stride, destination, width, height, offset);
}

}  // namespace

void copy_channel_lr(void* buffer, int blocks, int bits, int direction) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  const bool rightOverLeft = direction != 0;
  switch (bits) {
    case 8:
      copyChannel<1>(bytes, blocks * kBlockBytes / 2, rightOverLeft);
      break;
    case 16:
      copyChannel<2>(bytes, blocks * kBlockBytes / 4, rightOverLeft);
      break;
    case 32:
      copyChannel<4>(bytes, blocks * kBlockBytes / 8, rightOverLeft);
      break;
    default:
      copyChannel<8>(bytes, blocks * kBlockBytes / 16, rightOverLeft);
      break;
  }
}

void amplify_volume(const void* source, int blocks, int bits, int gain, void* destination) {
  const auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  const int bytes = blocks * kBlockBytes;
  switch (bits) {
    case 8:
      amplify8(from, to, bytes, gain);
      break;
    case 16:
      amplify16(from, to, bytes / 2, gain);
      break;
    case 32:
      amplify32(from, to, bytes / 4, gain);
      break;
    default:
      break;
  }
}

int yuv_rgb888a_neon(const uint8_t* const planes[3], int stride, uint8_t* destination, int width, int height,
                     int16_t offset) {
  if (offset <= kLargestOffsetWithoutWrap)
    convertBiased(planes, stride, destination, width, height, offset);
  else
    convertPicture(planes, stride, destination, width, height, WrappingPath(offset));
  return 0;
}

void yuv_bgra_opaque(const uint8_t* const planes[3], int stride, uint8_t* destination, int width, int height) {
  static const auto convert = widest(convertOpaquePortable, convertOpaqueAvx2, convertOpaqueAvx512);
  convert(planes, stride, destination, width, height);
}

void rgba_fill_alpha(uint8_t* pixels, size_t count) {
  static const auto fill = widest(fillAlphaPortable, fillAlphaAvx2, fillAlphaAvx512);
  fill(pixels, count);
}

void plane_halve(const uint8_t* source, int sourceStride, uint8_t* destination, int destinationStride, int width,
                 int height) {
  static const auto halve = widest(halvePortable, halveAvx2, halveAvx512);
  halve(source, sourceStride, destination, destinationStride, width, height);
}

void yuv_neon_copy(const uint8_t* source, uint8_t* destinationA, uint8_t* destinationB, int rows, int groups64,
                   int groups8, int skip) {
  const int pairs = 32 * groups64 + 4 * groups8;  // a/b pairs per row
  for (int row = 0; row < rows; ++row) {
    for (int i = 0; i < pairs; ++i) {
      destinationA[i] = source[2 * i];
      destinationB[i] = source[2 * i + 1];
    }
    source += 2 * pairs + skip;
    destinationA += pairs;
    destinationB += pairs;
  }
}
