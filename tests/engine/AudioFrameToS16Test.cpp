/*
 * Tests the conversion of decoded audio frames to 16-bit output. make_frame builds a frame holding
 * one sample per channel in any sample format and channel layout, and each table case converts it
 * with audio_frame_to_s16 into a buffer filled with 0xEE. The case's output samples are then
 * compared one by one: 16-bit words, or plain bytes when the input is 8-bit. Two plain tests
 * follow. One checks the sample and byte counts that audio_plane_to_s16 reports for each format.
 * The other converts a long planar float frame, checking its size and its scaling.
 */
#include "engine/AudioFrameToS16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "engine/AVPointers.h"

namespace {

// A frame of one sample per channel; `values` holds channel 0, 1, ...
// converted to the frame's sample type.
engine::FramePtr make_frame(AVSampleFormat fmt, const AVChannelLayout& layout, const std::vector<double>& values) {
  engine::FramePtr frame(av_frame_alloc());
  frame->format = fmt;
  frame->nb_samples = 1;
  // A frame claiming no channels still needs a buffer to point at.
  if (layout.nb_channels == 0)
    av_channel_layout_default(&frame->ch_layout, 1);
  else
    av_channel_layout_copy(&frame->ch_layout, &layout);
  // A failed allocation answers null, and the test's ASSERT_TRUE stops on it.
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  // The buffer was sized for one channel. The frame's count goes back to zero afterwards, so the
  // converter sees no channels while the data pointers still lead to real memory.
  if (layout.nb_channels == 0) frame->ch_layout.nb_channels = 0;
  const bool planar = av_sample_fmt_is_planar(fmt);
  const int size = av_get_bytes_per_sample(fmt);
  for (size_t c = 0; c < values.size(); ++c) {
    // Planar formats keep each channel in its own plane. Packed formats put channel c at c × size
    // bytes into data[0]; for packed S16 stereo, channel 1 starts at byte 2.
    uint8_t* at = planar ? frame->extended_data[c] : frame->data[0] + c * size;
    const double v = values[c];
    // Mapping a planar format to its packed twin lets one switch write both, so S16P is written
    // like S16.
    switch (av_get_packed_sample_fmt(fmt)) {
      case AV_SAMPLE_FMT_U8:
        *at = static_cast<uint8_t>(v);
        break;
      case AV_SAMPLE_FMT_S16: {
        int16_t x = static_cast<int16_t>(v);
        std::memcpy(at, &x, 2);
        break;
      }
      case AV_SAMPLE_FMT_S32: {
        int32_t x = static_cast<int32_t>(v);
        std::memcpy(at, &x, 4);
        break;
      }
      case AV_SAMPLE_FMT_FLT: {
        float x = static_cast<float>(v);
        std::memcpy(at, &x, 4);
        break;
      }
      case AV_SAMPLE_FMT_DBL:
        std::memcpy(at, &v, 8);
        break;
      // Formats not listed, S64 for one, write nothing, and the sample keeps whatever the fresh
      // buffer held.
      default:
        break;
    }
  }
  return frame;
}

// Builds a layout from a channel mask, so the channels carry native order and named positions.
AVChannelLayout native(uint64_t mask) {
  AVChannelLayout layout{};
  av_channel_layout_from_mask(&layout, mask);
  return layout;
}

// Sets only a count, with no channel positions. The converter must choose a mix from the number of
// channels alone, which the Unknown cases check against their named twins.
AVChannelLayout unspecified(int channels) {
  AVChannelLayout layout{};
  layout.order = AV_CHANNEL_ORDER_UNSPEC;
  layout.nb_channels = channels;
  return layout;
}

struct ConversionCase {
  std::string name;
  AVSampleFormat fmt;
  AVChannelLayout layout;
  std::vector<double> in;  // one sample per channel
  std::vector<int> out;    // output samples (16-bit, or bytes for 8-bit input)
};

// Makes gtest print the case's name instead of dumping the struct's bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ConversionTable : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTable, ConvertsOneSamplePerChannel) {
  const ConversionCase& c = GetParam();
  engine::FramePtr frame = make_frame(c.fmt, c.layout, c.in);
  ASSERT_TRUE(frame);
  std::vector<uint8_t> dst(64, 0xEE);
  // Starting at -1 means a call that never sets the byte count fails the size check, even for
  // ZeroChannels, which expects 0.
  int32_t bytes = -1;
  EXPECT_EQ(audio_frame_to_s16(dst.data(), &bytes, frame.get()), 0);
  const bool eightBit = av_get_packed_sample_fmt(c.fmt) == AV_SAMPLE_FMT_U8;
  // 8-bit input produces one byte per output sample, and every other format produces two.
  // NineChannels and ZeroChannels expect no samples, so 0 bytes.
  ASSERT_EQ(bytes, static_cast<int32_t>(c.out.size() * (eightBit ? 1 : 2)));
  for (size_t i = 0; i < c.out.size(); ++i) {
    // For 16-bit output, each word is copied out of the byte buffer in host order before the
    // comparison.
    int value = dst[i];
    if (!eightBit) {
      int16_t s;
      std::memcpy(&s, dst.data() + 2 * i, 2);
      value = s;
    }
    EXPECT_EQ(value, c.out[i]) << "output sample " << i;
  }
}

constexpr uint64_t kQuad = AV_CH_LAYOUT_QUAD;            // FL FR BL BR
constexpr uint64_t k50Side = AV_CH_LAYOUT_5POINT0;       // FL FR FC SL SR
constexpr uint64_t k51Back = AV_CH_LAYOUT_5POINT1_BACK;  // FL FR FC LFE BL BR
constexpr uint64_t k71 = AV_CH_LAYOUT_7POINT1;           // FL FR FC LFE BL BR SL SR
constexpr uint64_t k71Wide = AV_CH_LAYOUT_7POINT1_WIDE;  // FL FR FC LFE FLC FRC SL SR
constexpr uint64_t k61 = AV_CH_LAYOUT_6POINT1;           // FL FR FC LFE BC SL SR
constexpr uint64_t k31 = AV_CH_LAYOUT_3POINT1;           // FL FR FC LFE
constexpr uint64_t k40 = AV_CH_LAYOUT_4POINT0;           // FL FR FC BC

// Worked numbers: 1.0 × 32768 saturates to 32767, and 0.5 × 32768 = 16384. For -0.00002 × 32768 ≈
// -0.66, rounding to nearest gives -1. S32 keeps the top 16 bits: 305419896 >> 16 = 4660 and
// -65536 >> 16 = -1. The 3.1 centre of 800 lands as 400 on both sides, and the 4.0 back centre of
// 800 as 200 on both.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConversionTable,
    ::testing::Values(
        ConversionCase{
            "FloatFullScaleSaturates", AV_SAMPLE_FMT_FLTP, native(AV_CH_LAYOUT_STEREO), {1.0, -1.0}, {32767, -32768}},
        ConversionCase{
            "FloatRoundsToNearest", AV_SAMPLE_FMT_FLT, native(AV_CH_LAYOUT_STEREO), {0.5, -0.00002}, {16384, -1}},
        ConversionCase{
            "FloatAboveFullScaleClips", AV_SAMPLE_FMT_FLTP, native(AV_CH_LAYOUT_STEREO), {3.0, -7.5}, {32767, -32768}},
        ConversionCase{"DoubleLikeFloat", AV_SAMPLE_FMT_DBL, native(AV_CH_LAYOUT_STEREO), {1.0, 0.25}, {32767, 8192}},
        ConversionCase{"S32KeepsUpperHalf", AV_SAMPLE_FMT_S32, native(AV_CH_LAYOUT_MONO), {305419896}, {4660}},
        ConversionCase{
            "S32PlanarStereo", AV_SAMPLE_FMT_S32P, native(AV_CH_LAYOUT_STEREO), {305419896, -65536}, {4660, -1}},
        ConversionCase{"S16MonoStaysMono", AV_SAMPLE_FMT_S16, native(AV_CH_LAYOUT_MONO), {-1234}, {-1234}},
        ConversionCase{"U8StaysEightBit", AV_SAMPLE_FMT_U8, unspecified(2), {0, 255}, {0, 255}},
        ConversionCase{"FivePointOneBack", AV_SAMPLE_FMT_S16P, native(k51Back), {1000, 0, 400, 0, 200, 0}, {650, 100}},
        ConversionCase{"FivePointOneLfeUnused", AV_SAMPLE_FMT_S16, native(k51Back), {0, 0, 0, 30000, 0, 0}, {0, 0}},
        ConversionCase{
            "SevenPointOne", AV_SAMPLE_FMT_S16P, native(k71), {800, 800, 800, 0, 800, 0, 800, 0}, {800, 600}},
        // Layouts the fixed table keeps whole are mixed by it, each term's
        // division dropping its fraction.
        ConversionCase{
            "TableTermsRoundEachOnTheirOwn", AV_SAMPLE_FMT_S16P, native(k51Back), {3, 0, 3, 0, 3, 0}, {2, 0}},
        ConversionCase{
            "TableTermsRoundTowardZero", AV_SAMPLE_FMT_S16, native(k61), {-5, 0, -5, 0, -5, -5, 0}, {-4, -1}},
        ConversionCase{"ThreePointOneCentreIsHalf", AV_SAMPLE_FMT_S16P, native(k31), {0, 0, 800, 0}, {400, 400}},
        ConversionCase{
            "SevenPointOneWideFrontIsHalf", AV_SAMPLE_FMT_S16P, native(k71Wide), {800, 0, 0, 0, 0, 0, 0, 0}, {400, 0}},
        ConversionCase{"SevenPointOneWideInnerFrontsAreAnEighth",
                       AV_SAMPLE_FMT_S16P,
                       native(k71Wide),
                       {0, 0, 0, 0, 800, 0, 0, 800},
                       {100, 100}},
        // The table would drop 4.0's back centre: the layout's mix keeps it.
        ConversionCase{"FourPointZeroKeepsTheBackCentre", AV_SAMPLE_FMT_S16P, native(k40), {0, 0, 0, 800}, {200, 200}},
        ConversionCase{"UnknownSixChannelsAsFivePointOne",
                       AV_SAMPLE_FMT_S16P,
                       unspecified(6),
                       {1000, 0, 400, 0, 200, 0},
                       {650, 100}},
        ConversionCase{
            "FiveSideSurroundsKeepTheirSide", AV_SAMPLE_FMT_FLTP, native(k50Side), {0, 0, 0, 0.5, 0}, {4096, 0}},
        ConversionCase{"FiveSideRightSurround", AV_SAMPLE_FMT_S16P, native(k50Side), {0, 0, 0, 0, 800}, {0, 200}},
        ConversionCase{"QuadBackLeftStaysLeft", AV_SAMPLE_FMT_S16P, native(kQuad), {0, 0, 800, 0}, {400, 0}},
        ConversionCase{"QuadBackRightStaysRight", AV_SAMPLE_FMT_S16, native(kQuad), {0, 0, 0, -800}, {0, -400}},
        ConversionCase{"UnknownFourChannelsAsQuad", AV_SAMPLE_FMT_S16P, unspecified(4), {0, 0, 800, -800}, {400, -400}},
        ConversionCase{
            "UnknownThreeChannelsCentreOnBoth", AV_SAMPLE_FMT_S16P, unspecified(3), {100, 0, 200}, {150, 100}},
        ConversionCase{
            "EightBitWeightsOnBytes", AV_SAMPLE_FMT_U8P, native(k51Back), {200, 100, 128, 128, 128, 128}, {164, 114}},
        ConversionCase{"ZeroChannels", AV_SAMPLE_FMT_S16, unspecified(0), {}, {}},
        ConversionCase{"NineChannels", AV_SAMPLE_FMT_S16P, unspecified(9), {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}}),
    [](const auto& info) { return info.param.name; });

// Each row gives an input byte count, the samples expected back and the output bytes. For example,
// 8 bytes of S32 are 2 samples, written as 4 bytes. U8 keeps one byte per sample, and S64 is not
// converted, giving 0 and 0. The same buffer is passed as source and destination.
TEST(AudioPlaneToS16, CountsSamplesAndBytesPerFormat) {
  struct Row {
    AVSampleFormat fmt;
    int bytes;
    int samples;
    int32_t outbytes;
  };
  const Row rows[] = {{AV_SAMPLE_FMT_U8, 8, 8, 8},   {AV_SAMPLE_FMT_S16P, 8, 4, 8}, {AV_SAMPLE_FMT_S32, 8, 2, 4},
                      {AV_SAMPLE_FMT_FLTP, 8, 2, 4}, {AV_SAMPLE_FMT_DBL, 16, 2, 4}, {AV_SAMPLE_FMT_S64, 16, 0, 0}};
  for (const Row& row : rows) {
    std::vector<uint8_t> buf(row.bytes, 0);
    int32_t out = 0;
    EXPECT_EQ(audio_plane_to_s16(buf.data(), buf.data(), row.bytes, &out, row.fmt), row.samples)
        << av_get_sample_fmt_name(row.fmt);
    EXPECT_EQ(out, row.outbytes) << av_get_sample_fmt_name(row.fmt);
  }
}

// 1000 stereo float samples give 2 × 1000 × 2 = 4000 bytes, interleaved left then right. Sample
// 500 is ±0.5, giving ±16384. Sample 999 is 0.999, and 0.999 × 32768 ≈ 32735.2 gives 32735.
TEST(AudioFrameToS16, PlanarStereoFloatOfNSamplesGivesFourNBytes) {
  engine::FramePtr frame(av_frame_alloc());
  frame->format = AV_SAMPLE_FMT_FLTP;
  frame->nb_samples = 1000;
  av_channel_layout_default(&frame->ch_layout, 2);
  ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  for (int c = 0; c < 2; ++c) {
    auto* plane = reinterpret_cast<float*>(frame->data[c]);
    for (int i = 0; i < 1000; ++i) plane[i] = (c == 0 ? 1.0f : -1.0f) * static_cast<float>(i) / 1000.0f;
  }
  std::vector<int16_t> dst(2000);
  int32_t bytes = 0;
  audio_frame_to_s16(reinterpret_cast<uint8_t*>(dst.data()), &bytes, frame.get());
  ASSERT_EQ(bytes, 4000);
  EXPECT_EQ(dst[2 * 500], 16384);
  EXPECT_EQ(dst[2 * 500 + 1], -16384);
  EXPECT_EQ(dst[2 * 999], 32735);
}

}  // namespace
