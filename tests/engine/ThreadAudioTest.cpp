/*
 * Drives ThreadAudio::pcm_output_filter through a table of channel and gain settings on 100 bytes
 * of 16-bit samples: one 64-byte block and a 36-byte tail. Each case sets audio_lr_channel and
 * fvolume on a fresh TAVDecoderShared and gives every frame the same left and right value. It then
 * checks every output sample, and fvolume and shifhtvalue afterwards.
 */
#include "engine/ThreadAudio.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/TAVDecoderShared.h"

namespace {

struct FilterCase {
  const char* name;
  int32_t channel;
  int32_t channels;
  float volume;
  int16_t left, right;          // every input frame (mono: left only)
  int16_t wantLeft, wantRight;  // every output frame
  float wantVolume;             // fvolume afterwards
  int32_t wantShift;            // shifhtvalue afterwards (-1: untouched)
};

// 100 bytes: one 64-byte block and a 36-byte tail, so both paths are seen.
constexpr int32_t kBytes = 100;

class OutputFilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(OutputFilterTable, AppliesChannelAndGainToBlocksAndTail) {
  const FilterCase c = GetParam();
  TAVDecoderShared shared;
  shared.audio_lr_channel = c.channel;
  shared.fvolume = c.volume;
  // -1 marks shifhtvalue as unwritten. In the table it stays -1 for gains of 1 or below; above 1
  // it ends at fvolume × 2048, e.g. 3.0 gives 6144 and 12.0, capped to 10, gives 20480.
  shared.shifhtvalue = -1;
  // Every output sample starts at 7, so a sample the filter never writes shows up as a mismatch.
  std::vector<int16_t> source(kBytes / 2), out(kBytes / 2, 7);
  // Stereo samples interleave, so odd indexes are the right side; 50 samples make 25 frames.
  for (size_t i = 0; i < source.size(); ++i) source[i] = c.channels == 2 && i % 2 == 1 ? c.right : c.left;
  ThreadAudio::pcm_output_filter(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<uint8_t*>(source.data()),
                                 kBytes, &shared, c.channels);
  for (size_t i = 0; i < out.size(); ++i) {
    const int16_t want = c.channels == 2 && i % 2 == 1 ? c.wantRight : c.wantLeft;
    ASSERT_EQ(out[i], want) << "sample " << i;
  }
  EXPECT_FLOAT_EQ(shared.fvolume, c.wantVolume);
  EXPECT_EQ(shared.shifhtvalue, c.wantShift);
}

// Channel 1 copies left to both sides, 2 copies right, and 3 silences both; on mono input 1 and 2
// change nothing. In gain_capped_at_ten, -5000 × 10 = -50000 saturates to -32768.
INSTANTIATE_TEST_SUITE_P(
    Settings, OutputFilterTable,
    ::testing::Values(FilterCase{"normal", 0, 2, 1.0f, 1000, -2000, 1000, -2000, 1.0f, -1},
                      FilterCase{"quiet_gain_leaves_samples", 0, 2, 0.5f, 1000, -2000, 1000, -2000, 0.5f, -1},
                      FilterCase{"left_both", 1, 2, 1.0f, 1000, -2000, 1000, 1000, 1.0f, -1},
                      FilterCase{"right_both", 2, 2, 1.0f, 1000, -2000, -2000, -2000, 1.0f, -1},
                      FilterCase{"silence", 3, 2, 4.0f, 1000, -2000, 0, 0, 4.0f, 8192},
                      FilterCase{"gain_two", 0, 2, 2.0f, 1000, -2000, 2000, -4000, 2.0f, 4096},
                      FilterCase{"gain_capped_at_ten", 0, 2, 12.0f, 1000, -5000, 10000, -32768, 10.0f, 20480},
                      FilterCase{"left_on_mono_does_nothing", 1, 1, 1.0f, 1234, 0, 1234, 0, 1.0f, -1},
                      FilterCase{"right_on_mono_does_nothing", 2, 1, 1.0f, -1234, 0, -1234, 0, 1.0f, -1},
                      FilterCase{"left_then_gain", 1, 2, 3.0f, 100, 9, 300, 300, 3.0f, 6144}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
