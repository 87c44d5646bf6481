/*
 * Tests the vector helpers for audio channel copying, volume gain, YUV to RGB conversion, alpha
 * filling, plane halving and splitting interleaved bytes. The audio routines take counts of
 * 64-byte blocks, while the picture routines take widths, heights and strides. Expected buffers
 * come from model functions and the Picture helper, which owns random planes. Whole buffers are
 * then compared, guard bytes included.
 */
#include "engine/NeonHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Each routine is checked against a plain scalar model written straight from
// its arithmetic, exhaustively where the input space is small, and against a
// few hand-worked values. Buffers carry guard bytes past the end to catch
// writes outside the groups handed over.

namespace {

// The audio routines count their input in blocks of this many bytes. For example, 2048 blocks hold
// 65536 16-bit samples.
constexpr int kBlock = 64;
constexpr uint8_t kGuard = 0xA5;

// A fixed seed makes each buffer repeat from run to run. Each byte is the low 8 bits of a draw.
std::vector<uint8_t> randomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// ---------------------------------------------------------------- channel copy

std::vector<uint8_t> modelCopyChannel(std::vector<uint8_t> bytes, int blocks, int bits, int direction) {
  // Widths other than 8, 16 and 32 fall through to 8-byte samples, as the routine does for 24 and
  // 0.
  const int sample = bits == 8 ? 1 : bits == 16 ? 2 : bits == 32 ? 4 : 8;
  // Frames = block bytes ÷ (2 × sample size). For example, 3 blocks of 16-bit samples give 192 / 4
  // = 48 stereo frames.
  for (int frame = 0; frame < blocks * kBlock / (2 * sample); ++frame) {
    uint8_t* left = bytes.data() + frame * 2 * sample;
    uint8_t* right = left + sample;
    // Direction 0 copies left over right, and any other value, such as -3 or 7, copies right over
    // left.
    if (direction == 0)
      std::memcpy(right, left, sample);
    else
      std::memcpy(left, right, sample);
  }
  return bytes;
}

TEST(CopyChannelLr, MatchesModelForEveryWidthAndDirection) {
  struct Case {
    int bits, direction;
  };
  // 24 and 0 stand for "any other width", which the routine treats as 64-bit.
  const Case cases[] = {{8, 0},  {8, 1},  {16, 0}, {16, 1}, {16, -3}, {32, 0},
                        {32, 1}, {64, 0}, {64, 1}, {24, 0}, {0, 7}};
  for (const Case& c : cases) {
    for (int blocks : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "bits " << c.bits << " direction " << c.direction << " blocks " << blocks);
      // 16 bytes past the blocks are left in the buffer, so the model's untouched tail catches any
      // overrun. The seed varies with the width and the block count.
      std::vector<uint8_t> buffer = randomBytes(blocks * kBlock + 16, c.bits * 31 + blocks);
      const std::vector<uint8_t> expected = modelCopyChannel(buffer, blocks, c.bits, c.direction);
      copy_channel_lr(buffer.data(), blocks, c.bits, c.direction);
      EXPECT_EQ(buffer, expected);  // includes the 16 bytes past the blocks
    }
  }
}

TEST(CopyChannelLr, SixteenBitFramesWorkedExample) {
  for (int direction : {0, 1}) {
    std::array<int16_t, kBlock / 2> samples{};
    samples[0] = 1, samples[1] = 2, samples[2] = 3, samples[3] = 4;
    copy_channel_lr(samples.data(), 1, 16, direction);
    // {1, 2, 3, 4} is two stereo frames. Direction 0 gives {1, 1, 3, 3}, and direction 1 gives {2,
    // 2, 4, 4}.
    const std::array<int16_t, 4> expected =
        direction == 0 ? std::array<int16_t, 4>{1, 1, 3, 3} : std::array<int16_t, 4>{2, 2, 4, 4};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin())) << direction;
  }
}

// ---------------------------------------------------------------------- gain

int16_t modelGain16(int16_t s, int gain) {
  // Only the gain's low 16 bits count, read as signed, and the shift by 11 makes 2048 unity. So
  // 0x18000 acts as -32768, and 65536 + 2048 acts as 2048.
  const int product = s * static_cast<int16_t>(static_cast<uint16_t>(gain));
  // The arithmetic shift rounds down. At gain 3072, -3 gives -9216 >> 11 = -5 (from -4.5), while 3
  // gives 9216 >> 11 = 4.
  return static_cast<int16_t>(std::clamp(product >> 11, -32768, 32767));
}

uint8_t modelGain8(uint8_t s, int gain) {
  // Only the gain's low 8 bits count. The shift by 4 makes 16 unity, and results are capped at
  // 255; for example, 200 × 32 = 6400 >> 4 = 400, which becomes 255.
  const unsigned product = static_cast<uint16_t>(s * static_cast<uint8_t>(gain));
  return static_cast<uint8_t>(std::min(product >> 4, 255u));
}

int32_t modelGain32(int32_t s, int gain) {
  // 32-bit samples use the whole gain in a 64-bit product, and the shift by 15 makes 32768 unity.
  // At gain 65536, INT32_MAX doubles and clamps.
  const int64_t product = static_cast<int64_t>(s) * gain;
  return static_cast<int32_t>(std::clamp<int64_t>(product >> 15, INT32_MIN, INT32_MAX));
}

TEST(AmplifyVolume, EverySixteenBitSampleAtSeveralGains) {
  // All 65536 samples are 2048 blocks. The gains cover unity, the audio
  // path's range (up to 10 x 2048), odd factors, and gains whose low 16 bits
  // read as negative or zero.
  std::vector<int16_t> samples(65536);
  // Every int16 value from -32768 up to 32767, once each, in order.
  for (int i = 0; i < 65536; ++i) samples[i] = static_cast<int16_t>(i - 32768);
  for (int gain : {0, 1, 2047, 2048, 2049, 3072, 4096, 20480, 32767, 0x18000, 0x1F800, -2048, 65536 + 2048}) {
    SCOPED_TRACE(gain);
    std::vector<int16_t> out(samples.size() + 8, 0x5A5A);
    amplify_volume(samples.data(), 2048, 16, gain, out.data());
    int mismatches = 0;
    for (int i = 0; i < 65536; ++i) {
      // Every mismatch is counted, but only the first five are reported, so one bad gain cannot
      // flood the log.
      if (out[i] != modelGain16(samples[i], gain) && mismatches++ < 5)
        ADD_FAILURE() << "sample " << samples[i] << " gave " << out[i] << ", expected "
                      << modelGain16(samples[i], gain);
    }
    EXPECT_EQ(mismatches, 0);
    for (size_t i = 65536; i < out.size(); ++i) EXPECT_EQ(out[i], 0x5A5A) << "written past the blocks";
  }
}

TEST(AmplifyVolume, EveryEightBitSampleAtEveryGain) {
  std::vector<uint8_t> samples(256);
  for (int i = 0; i < 256; ++i) samples[i] = static_cast<uint8_t>(i);
  // Gains above 255 use their low 8 bits only.
  for (int gain = 0; gain < 256 + 64; ++gain) {
    std::vector<uint8_t> out(256 + 8, kGuard);
    // 256 bytes make 4 blocks of 64.
    amplify_volume(samples.data(), 256 / kBlock, 8, gain, out.data());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], modelGain8(samples[i], gain)) << "sample " << i << " gain " << gain;
    for (int i = 256; i < 264; ++i) ASSERT_EQ(out[i], kGuard);
  }
}

TEST(AmplifyVolume, ThirtyTwoBitSamplesSaturateAndTruncate) {
  std::vector<int32_t> samples = {INT32_MIN,  INT32_MIN + 1, -65536,        -3,        -1,      0,          1,
                                  3,          65535,         INT32_MAX - 1, INT32_MAX, 1 << 30, -(1 << 30), 123456789,
                                  -123456789, 32768};
  std::mt19937 random(3);
  while (samples.size() % 16 != 0 || samples.size() < 256) samples.push_back(static_cast<int32_t>(random()));
  for (int gain : {0, 1, 32767, 32768, 32769, 49152, 65536, 327680, -32768, INT32_MAX, INT32_MIN}) {
    std::vector<int32_t> out(samples.size(), 0x5A5A5A5A);
    amplify_volume(samples.data(), static_cast<int>(samples.size() * 4 / kBlock), 32, gain, out.data());
    for (size_t i = 0; i < samples.size(); ++i)
      ASSERT_EQ(out[i], modelGain32(samples[i], gain)) << "sample " << samples[i] << " gain " << gain;
  }
}

TEST(AmplifyVolume, WorkedSixteenBitExamples) {
  struct Case {
    int gain;
    int16_t in, out;
  };
  // At unity, -1 stays -1, since -2048 >> 11 = -1. At gain 4096, 20000 doubles to 40000 and
  // saturates to 32767.
  const Case cases[] = {
      {2048, 12345, 12345},   {2048, -32768, -32768}, {2048, -1, -1}, {4096, 20000, 32767},
      {4096, -20000, -32768}, {3072, -3, -5},         {3072, 3, 4},
  };
  for (const Case& c : cases) {
    std::array<int16_t, kBlock / 2> block{};
    block[5] = c.in;
    // The routine reads and writes the same buffer here. Only sample 5 is non-zero, so only it can
    // change.
    amplify_volume(block.data(), 1, 16, c.gain, block.data());  // in place
    EXPECT_EQ(block[5], c.out) << c.in << " at gain " << c.gain;
  }
}

TEST(AmplifyVolume, OtherWidthsWriteNothing) {
  const std::vector<uint8_t> source = randomBytes(2 * kBlock, 9);
  // Widths other than 8, 16 and 32 must leave the destination all guard bytes.
  for (int bits : {24, 0, 64, 12}) {
    std::vector<uint8_t> destination(2 * kBlock, kGuard);
    amplify_volume(source.data(), 2, bits, 4096, destination.data());
    EXPECT_EQ(destination, std::vector<uint8_t>(2 * kBlock, kGuard)) << bits;
  }
}

// ------------------------------------------------------------- colour convert

int sat16(int v) { return std::clamp(v, -32768, 32767); }
// A rounding shift by 6 with +32, clamped to a byte. For example, 32767 gives 32799 >> 6 = 512,
// which becomes 255.
uint8_t toByte(int v) { return static_cast<uint8_t>(std::clamp((v + 32) >> 6, 0, 255)); }

std::array<uint8_t, 4> modelPixel(int Y, int U, int V, int16_t offset) {
  // The luma term wraps to 16 bits. Offset 13897 + 74 × 255 = 32767 still fits, but 13898 gives
  // 32768, which wraps to -32768.
  const int y = static_cast<int16_t>(offset + 74 * Y);
  const int r = sat16(y + (102 * V - 13034));
  // Green adds its V and U terms in two steps, saturating after each.
  const int g = sat16(sat16(y + (6676 - 52 * V)) + (3219 - 25 * U));
  // Worked example with Y = U = V = 128 and offset 0: y = 9472. Red: 9472 + 13056 - 13034 = 9494,
  // giving 148. Green: 9492, then 9511, giving 149. Blue: 9472 + 16512 - 16483 = 9501, giving 148.
  const int b = sat16(y + (129 * U - 16483));
  return {toByte(r), toByte(g), toByte(b), 0};
}

// A picture whose Y stride is wider than its width, with junk in the unused
// part of every row, plus a destination with guard bytes after its end.
struct Picture {
  int width, height, stride;
  std::vector<uint8_t> y, u, v, out;

  // The chroma planes have half the stride and half the rows. Random bytes fill the padding
  // columns with junk, and the output has 64 guard bytes after its 4 × w × h.
  Picture(int w, int h, int s)
      : width(w),
        height(h),
        stride(s),
        y(randomBytes(size_t(s) * h, 1)),
        u(randomBytes(size_t(s / 2) * (h / 2), 2)),
        v(randomBytes(size_t(s / 2) * (h / 2), 3)),
        out(size_t(4) * w * h + 64, kGuard) {}

  uint8_t& luma(int row, int x) { return y[size_t(row) * stride + x]; }
  // Each chroma sample serves a 2 × 2 block of luma, so the row and column are both halved.
  uint8_t& cb(int row, int x) { return u[size_t(row / 2) * (stride / 2) + x / 2]; }
  uint8_t& cr(int row, int x) { return v[size_t(row / 2) * (stride / 2) + x / 2]; }

  void convert(int16_t offset) {
    const uint8_t* const planes[3] = {y.data(), u.data(), v.data()};
    // The routine answers 0 on success. The ASSERT returns from this helper only, not from the
    // calling test.
    ASSERT_EQ(yuv_rgb888a_neon(planes, stride, out.data(), width, height, offset), 0);
  }

  std::vector<uint8_t> model(int16_t offset) {
    // The expected output starts as all guard bytes, so anything past the last pixel must stay
    // untouched. Output rows are packed at 4 × width bytes, with no stride of their own.
    std::vector<uint8_t> expected(out.size(), kGuard);
    for (int row = 0; row < height; ++row)
      for (int x = 0; x < width; ++x) {
        const auto p = modelPixel(luma(row, x), cb(row, x), cr(row, x), offset);
        std::memcpy(&expected[(size_t(row) * width + x) * 4], p.data(), 4);
      }
    return expected;
  }
};

// Reports the first pixel that differs, for a readable failure.
void expectSamePixels(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                      const std::string& context) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin());
  if (a == actual.end()) return;
  const size_t at = size_t(a - actual.begin());
  ADD_FAILURE() << context << ": first difference at byte " << at << " (pixel " << at / 4 << ", component " << at % 4
                << "): got " << int(*a) << ", expected " << int(*e);
}

TEST(YuvRgb888aNeon, EveryYuvTripleAtSeveralOffsets) {
  // For each V: 256 chroma columns carry every U, and the 64 chroma rows give
  // each 2 x 2 block four different Y values, so every (Y, U, V) appears once.
  // Offsets: none, the black level (-16 x 74), the largest offset for which
  // o + 74 x 255 still fits 16 bits and the smallest that wraps, and values
  // deep into the saturations.
  Picture picture(512, 128, 544);
  for (int row = 0; row < picture.height; ++row)
    for (int x = 0; x < picture.width; ++x) {
      // Chroma row r gives its 2 × 2 blocks the luma values 4r, 4r+1, 4r+2 and 4r+3. For example,
      // chroma row 10 gives 40 to 43, and the 64 chroma rows cover 0 to 255.
      picture.luma(row, x) = static_cast<uint8_t>(4 * (row / 2) + 2 * (row % 2) + x % 2);
      picture.cb(row, x) = static_cast<uint8_t>(x / 2);
    }
  for (int16_t offset : {0, -1184, 1000, -20000, 13897, 13898, 20000, 32767, -32768}) {
    for (int V = 0; V < 256; ++V) {
      // V is written once per 2 × 2 block, and it is fixed for each conversion.
      for (int row = 0; row < picture.height; row += 2)
        for (int x = 0; x < picture.width; x += 2) picture.cr(row, x) = static_cast<uint8_t>(V);
      std::fill(picture.out.begin(), picture.out.end(), kGuard);
      picture.convert(offset);
      const std::vector<uint8_t> expected = picture.model(offset);
      if (picture.out != expected) {
        expectSamePixels(picture.out, expected, "offset " + std::to_string(offset) + " V " + std::to_string(V));
        // Stops at the first failing offset and V pair, rather than reporting thousands of pixels.
        return;
      }
    }
  }
}

TEST(YuvRgb888aNeon, WorkedPixels) {
  struct Case {
    uint8_t Y, U, V;
    std::array<uint8_t, 4> rgb0;
  };
  const Case cases[] = {
      {16, 128, 128, {19, 19, 19, 0}},
      {128, 128, 128, {148, 149, 148, 0}},
      {235, 128, 128, {255, 255, 255, 0}},
      {81, 90, 240, {255, 18, 18, 0}},
      // Blue's sum passes 32767 here; the rounding shift must not wrap it to 0.
      {255, 255, 0, {91, 255, 255, 0}},
      {0, 0, 0, {0, 155, 0, 0}},
  };
  for (const Case& c : cases) {
    // An 8 × 2 picture is 16 pixels sharing one row of 4 chroma samples, all set to the case's
    // values.
    Picture picture(8, 2, 8);
    std::fill(picture.y.begin(), picture.y.end(), c.Y);
    std::fill(picture.u.begin(), picture.u.end(), c.U);
    std::fill(picture.v.begin(), picture.v.end(), c.V);
    picture.convert(0);
    for (int p = 0; p < 16; ++p)
      ASSERT_TRUE(std::equal(c.rgb0.begin(), c.rgb0.end(), picture.out.begin() + 4 * p))
          << "Y " << int(c.Y) << " U " << int(c.U) << " V " << int(c.V) << " pixel " << p << ": "
          << int(picture.out[4 * p]) << " " << int(picture.out[4 * p + 1]) << " " << int(picture.out[4 * p + 2]) << " "
          << int(picture.out[4 * p + 3]);
  }
}

TEST(YuvRgb888aNeon, RandomPicturesOfSeveralShapes) {
  // Narrowest and odd-multiple widths, several row pairs, padded strides:
  // catches chroma rows advanced per row instead of per row pair, a chroma
  // stride other than half the luma stride, and writes past the last row.
  struct Shape {
    int width, height, stride;
  };
  for (const Shape& s :
       {Shape{8, 2, 8}, Shape{8, 6, 24}, Shape{24, 10, 32}, Shape{200, 14, 256}, Shape{1928, 4, 1984}}) {
    Picture picture(s.width, s.height, s.stride);
    for (int16_t offset : {0, -1184, 29000}) {
      picture.convert(offset);
      expectSamePixels(picture.out, picture.model(offset),
                       std::to_string(s.width) + "x" + std::to_string(s.height) + " offset " + std::to_string(offset));
    }
  }
}

// -------------------------------------------------------------- plane split

TEST(RgbaFillAlpha, SetsOnlyTheFourthByteOfEachPixelAndNothingPast) {
  // Counts around the vector widths, so the loop's remainder is covered too.
  for (size_t count : {size_t(0), size_t(1), size_t(3), size_t(7), size_t(16), size_t(37), size_t(1920)}) {
    // The 16 random bytes past the pixels must keep their values.
    std::vector<uint8_t> pixels = randomBytes(4 * count + 16, unsigned(count));
    std::vector<uint8_t> expected = pixels;
    for (size_t i = 0; i < count; ++i) expected[4 * i + 3] = 255;
    rgba_fill_alpha(pixels.data(), count);
    expectSamePixels(pixels, expected, std::to_string(count) + " pixels");
  }
}

// ------------------------------------------------------------- plane halving

TEST(PlaneHalve, MeansOfTwoByTwoBlocksInsideTheStridesOnly) {
  struct Case {
    int width, height, sourcePad, destinationPad;
  };
  // Widths around the vector widths, so every remainder path runs.
  const Case cases[] = {{1, 1, 0, 0}, {7, 3, 2, 1}, {16, 2, 0, 0}, {33, 5, 6, 3}, {64, 4, 0, 8}, {960, 3, 16, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", pads " << c.sourcePad << "/"
                                    << c.destinationPad);
    // Each output row reads two source rows at twice its width, and either stride may carry
    // padding that must not be read as pixels or written.
    const int sourceStride = 2 * c.width + c.sourcePad, destinationStride = c.width + c.destinationPad;
    const std::vector<uint8_t> source = randomBytes(size_t(sourceStride) * 2 * c.height, unsigned(c.width));
    std::vector<uint8_t> out(size_t(destinationStride) * c.height + 16, kGuard);
    std::vector<uint8_t> expected = out;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const uint8_t* top = &source[size_t(2 * y) * sourceStride + 2 * x];
        expected[size_t(y) * destinationStride + x] =
            uint8_t((top[0] + top[1] + top[sourceStride] + top[sourceStride + 1] + 2) / 4);
      }
    plane_halve(source.data(), sourceStride, out.data(), destinationStride, c.width, c.height);
    EXPECT_EQ(out, expected);
  }
}

TEST(PlaneHalve, WorkedBlocksRoundToNearest) {
  // Blocks (top-left, top-right, bottom-left, bottom-right) summing to
  // 5, 6, 7, 1020 and 0: means 1.25, 1.5, 1.75, 255 and 0.
  const uint8_t source[2][10] = {{1, 1, 1, 2, 2, 2, 255, 255, 0, 0}, {1, 2, 1, 2, 1, 2, 255, 255, 0, 0}};
  uint8_t out[5] = {};
  // One output row of 5, read from two source rows of stride 10.
  plane_halve(&source[0][0], 10, out, 5, 5, 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{1, 2, 2, 255, 0}));
}

TEST(YuvNeonCopy, SplitsRowsOfGroupsAndSkipsPadding) {
  struct Case {
    int rows, groups64, groups8, skip;
  };
  const Case cases[] = {{1, 0, 1, 0}, {1, 1, 0, 0}, {3, 1, 2, 5}, {4, 0, 3, 16}, {2, 2, 7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.groups64 << " x 64, " << c.groups8 << " x 8, skip "
                                    << c.skip);
    // Each row is made of 64-byte groups and then 8-byte groups. The source skips `skip` padding
    // bytes after every row, and these are never copied.
    const int rowBytes = 64 * c.groups64 + 8 * c.groups8;
    const std::vector<uint8_t> source = randomBytes(size_t(c.rows) * (rowBytes + c.skip), rowBytes);
    // Each output gets half of the non-padding bytes, packed with no gaps, and 8 guard bytes
    // follow.
    const size_t half = size_t(c.rows) * rowBytes / 2;
    std::vector<uint8_t> a(half + 8, kGuard), b(half + 8, kGuard);
    std::vector<uint8_t> expectedA(a), expectedB(b);
    for (int row = 0, out = 0; row < c.rows; ++row)
      for (int i = 0; i < rowBytes; i += 2, ++out) {
        // Even bytes go to a, and odd bytes go to b.
        expectedA[out] = source[size_t(row) * (rowBytes + c.skip) + i];
        expectedB[out] = source[size_t(row) * (rowBytes + c.skip) + i + 1];
      }
    yuv_neon_copy(source.data(), a.data(), b.data(), c.rows, c.groups64, c.groups8, c.skip);
    EXPECT_EQ(a, expectedA);
    EXPECT_EQ(b, expectedB);
  }
}

TEST(YuvNeonCopy, WorkedEightByteRow) {
  const uint8_t row[8] = {10, 20, 11, 21, 12, 22, 13, 23};
  uint8_t a[4] = {}, b[4] = {};
  // One row, with no 64-byte groups, one 8-byte group and no padding.
  yuv_neon_copy(row, a, b, 1, 0, 1, 0);
  EXPECT_EQ(std::vector<uint8_t>(a, a + 4), (std::vector<uint8_t>{10, 11, 12, 13}));
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{20, 21, 22, 23}));
}

}  // namespace
