/*
 * Turns a decoded audio frame into interleaved signed 16-bit samples, or 8-bit ones for unsigned
 * 8-bit input, converting in place in the frame's buffers before copying or mixing into the
 * caller's buffer. audio_plane_to_s16 converts one buffer's samples; mix_to_stereo converts every
 * weighted channel and then folds two to eight channels to two. The fold has two paths: a fixed
 * per-count table of summed and divided terms, used only when table_fits shows it sends each
 * channel to the side its layout position gives, and otherwise per-channel weights from
 * weigh_side, whole fractions of kWeightUnit. audio_frame_to_s16 is the entry point: mono is
 * copied out as is, anything wider goes to mix_to_stereo.
 */
#include "engine/AudioFrameToS16.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace {

// Bounds the per-channel arrays; both entry points reject frames with more channels.
constexpr int kMaxChannels = 8;
// Mix weights are fractions of this denominator.
constexpr int kWeightUnit = 48;

// Clamps into the int16 range before narrowing, so out-of-range sums saturate instead of wrapping.
int16_t saturate16(long value) { return static_cast<int16_t>(std::clamp<long>(value, -32768, 32767)); }

template <typename Float>
int convert_float(uint8_t* dst, const uint8_t* src, int bytes) {
  // Trailing bytes that do not make a whole sample are ignored; memcpy is used because src need
  // not be aligned for Float.
  const int count = bytes / static_cast<int>(sizeof(Float));
  auto* out = reinterpret_cast<int16_t*>(dst);
  for (int i = 0; i < count; ++i) {
    Float value;
    std::memcpy(&value, src + i * sizeof(Float), sizeof(Float));
    // Output sample i is written at byte 2i while input i is read from byte 4i or 8i, so in-place
    // conversion never overwrites unread input. Scale example: 0.5 gives 16384, 1.0 gives 32768,
    // which saturates to 32767.
    const Float scaled = value * Float(32768);
    // NaN has no nearest integer; it plays as the lowest sample.
    out[i] = std::isnan(scaled) ? int16_t{-32768} : saturate16(std::lrint(std::clamp<Float>(scaled, -32769, 32768)));
  }
  return count;
}

enum class Side { None, Left, Right, Both };
enum class Group { None, Front, Center, Surround };

struct Position {
  Side side;
  Group group;
};

// Each channel gets the side or sides it feeds and the group whose share it takes; a channel
// mapped to None on both contributes nothing to either side.
Position position_of(AVChannel channel) {
  switch (channel) {
    case AV_CHAN_FRONT_LEFT:
    case AV_CHAN_FRONT_LEFT_OF_CENTER:
    case AV_CHAN_WIDE_LEFT:
    case AV_CHAN_STEREO_LEFT:
    case AV_CHAN_TOP_FRONT_LEFT:
      return {Side::Left, Group::Front};
    case AV_CHAN_FRONT_RIGHT:
    case AV_CHAN_FRONT_RIGHT_OF_CENTER:
    case AV_CHAN_WIDE_RIGHT:
    case AV_CHAN_STEREO_RIGHT:
    case AV_CHAN_TOP_FRONT_RIGHT:
      return {Side::Right, Group::Front};
    case AV_CHAN_FRONT_CENTER:
    case AV_CHAN_TOP_CENTER:
    case AV_CHAN_TOP_FRONT_CENTER:
      return {Side::Both, Group::Center};
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_TOP_BACK_LEFT:
    case AV_CHAN_SURROUND_DIRECT_LEFT:
    case AV_CHAN_TOP_SIDE_LEFT:
      return {Side::Left, Group::Surround};
    case AV_CHAN_BACK_RIGHT:
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_TOP_BACK_RIGHT:
    case AV_CHAN_SURROUND_DIRECT_RIGHT:
    case AV_CHAN_TOP_SIDE_RIGHT:
      return {Side::Right, Group::Surround};
    case AV_CHAN_BACK_CENTER:
    case AV_CHAN_TOP_BACK_CENTER:
      return {Side::Both, Group::Surround};
    default:
      return {Side::None, Group::None};  // low-frequency effects and anything unknown
  }
}

// The layout assumed for a frame whose layout is not known, by channel
// count: the common one for that count, with no channel left without a side
// (four channels are quad, as decoders leave them when a stream describes
// its own layout).
AVChannel default_channel(int count, int index) {
  // Rows cover counts 3 to 8, indexed count - 3; unlisted slots stay zero. Only called for counts
  // of at least 2; counts below 3 map index 0 to front left and every other index to front right.
  static constexpr AVChannel kLayouts[][kMaxChannels] = {
      {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT, AV_CHAN_FRONT_CENTER},
      {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT, AV_CHAN_BACK_LEFT, AV_CHAN_BACK_RIGHT},
      {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT, AV_CHAN_FRONT_CENTER, AV_CHAN_BACK_LEFT, AV_CHAN_BACK_RIGHT},
      {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT, AV_CHAN_FRONT_CENTER, AV_CHAN_LOW_FREQUENCY, AV_CHAN_BACK_LEFT,
       AV_CHAN_BACK_RIGHT},
      {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT, AV_CHAN_FRONT_CENTER, AV_CHAN_LOW_FREQUENCY, AV_CHAN_BACK_CENTER,
       AV_CHAN_SIDE_LEFT, AV_CHAN_SIDE_RIGHT},
      {AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT, AV_CHAN_FRONT_CENTER, AV_CHAN_LOW_FREQUENCY, AV_CHAN_BACK_LEFT,
       AV_CHAN_BACK_RIGHT, AV_CHAN_SIDE_LEFT, AV_CHAN_SIDE_RIGHT},
  };
  if (count < 3) return index == 0 ? AV_CHAN_FRONT_LEFT : AV_CHAN_FRONT_RIGHT;
  return kLayouts[count - 3][index];
}

struct MixWeights {
  std::array<int, kMaxChannels> left{};
  std::array<int, kMaxChannels> right{};
};

// Per side: the share of each group present, split evenly among its channels.
void weigh_side(const std::array<Position, kMaxChannels>& positions, int count, Side side,
                std::array<int, kMaxChannels>& weights) {
  // Indexed by Group; the None slot stays 0 because every Group::None position also has Side::None
  // and is never counted.
  std::array<int, 4> members{};  // channels per group on this side
  for (int i = 0; i < count; ++i)
    if (positions[i].side == side || positions[i].side == Side::Both) members[int(positions[i].group)]++;
  const bool front = members[int(Group::Front)] > 0;
  const bool center = members[int(Group::Center)] > 0;
  const bool surround = members[int(Group::Surround)] > 0;
  const int present = int(front) + int(center) + int(surround);
  std::array<int, 4> share{};
  // With all three groups, fronts take 24, centre 12 and surrounds 12; with fewer, 48 is split
  // evenly, e.g. front and surround only give 24 each, front only gives 48.
  if (present == 3) {
    share = {0, kWeightUnit / 2, kWeightUnit / 4, kWeightUnit / 4};
  } else if (present > 0) {
    const int each = kWeightUnit / present;
    share = {0, front ? each : 0, center ? each : 0, surround ? each : 0};
  }
  for (int i = 0; i < count; ++i) {
    const int group = int(positions[i].group);
    const bool onSide = positions[i].side == side || positions[i].side == Side::Both;
    // A group's share is split among its channels on this side. 5.1 (FL FR FC LFE BL BR), left
    // side: FL 24, FC 12, BL 12, and 0 for FR, LFE and BR, summing to 48.
    weights[i] = (onSide && members[group] > 0) ? share[group] / members[group] : 0;
  }
}

using Positions = std::array<Position, kMaxChannels>;

Positions positions_of(const AVChannelLayout& layout) {
  const int count = layout.nb_channels;
  // Only native and custom orders are read channel by channel; any other order falls back to
  // default_channel for the count.
  const bool known = layout.order == AV_CHANNEL_ORDER_NATIVE || layout.order == AV_CHANNEL_ORDER_CUSTOM;
  Positions positions{};
  for (int i = 0; i < count; ++i) {
    AVChannel channel = known ? av_channel_layout_channel_from_index(&layout, i) : default_channel(count, i);
    positions[i] = position_of(channel);
  }
  return positions;
}

MixWeights weights_for(const Positions& positions, int count) {
  MixWeights weights;
  weigh_side(positions, count, Side::Left, weights.left);
  weigh_side(positions, count, Side::Right, weights.right);
  return weights;
}

// The fixed down-mix by channel count, in the frame's channel order: each
// side is a sum of terms (Ca + Cb) / divisor, every division dropping its
// fraction. It was made for the layouts whose fourth channel is the
// low-frequency one (2.1, 3.1, 4.1, 5.1, 6.1, 7.1).
struct Term {
  int a;
  int b;  // -1: a term of one channel
  int divisor;
};
struct TableRow {
  std::array<Term, 3> left;
  std::array<Term, 3> right;
  // How many of the three Term slots on each side are used.
  int terms;
};

const TableRow& table_row(int count) {
  // Indexed count - 2. For 5.1, left = FL/2 + (FC + BL)/4: FL 1000, FC 400, BL 200 gives 500 + 150
  // = 650. The LFE at index 3 appears in no term.
  static constexpr TableRow kRows[] = {
      {{{{0, -1, 1}}}, {{{1, -1, 1}}}, 1},                                                // 2
      {{{{0, -1, 1}}}, {{{1, -1, 1}}}, 1},                                                // 3
      {{{{0, -1, 2}, {2, -1, 2}}}, {{{1, -1, 2}, {2, -1, 2}}}, 2},                        // 4
      {{{{0, -1, 2}, {2, 4, 4}}}, {{{1, -1, 2}, {2, 4, 4}}}, 2},                          // 5
      {{{{0, -1, 2}, {2, 4, 4}}}, {{{1, -1, 2}, {2, 5, 4}}}, 2},                          // 6
      {{{{0, -1, 2}, {2, -1, 4}, {4, 5, 8}}}, {{{1, -1, 2}, {2, -1, 4}, {4, 6, 8}}}, 3},  // 7
      {{{{0, -1, 2}, {2, -1, 4}, {4, 6, 8}}}, {{{1, -1, 2}, {2, -1, 4}, {5, 7, 8}}}, 3},  // 8
  };
  // Valid only for counts 2 to 8, which mix_to_stereo checks before anything reaches here.
  return kRows[count - 2];
}

// The sides the table sends each channel to.
std::array<Side, kMaxChannels> table_sides(int count) {
  // A channel read by terms on both sides becomes Both and one read by none becomes None, the same
  // labels position_of uses for centre and low-frequency channels.
  std::array<bool, kMaxChannels> left{}, right{};
  const TableRow& row = table_row(count);
  for (int t = 0; t < row.terms; ++t) {
    left[row.left[t].a] = true;
    if (row.left[t].b >= 0) left[row.left[t].b] = true;
    right[row.right[t].a] = true;
    if (row.right[t].b >= 0) right[row.right[t].b] = true;
  }
  std::array<Side, kMaxChannels> sides{};
  for (int i = 0; i < count; ++i)
    sides[i] = left[i] && right[i] ? Side::Both : left[i] ? Side::Left : right[i] ? Side::Right : Side::None;
  return sides;
}

// The table serves a layout when it sends every channel exactly where the
// layout places it: no sounding channel is dropped or put on the wrong
// side, and the low-frequency channel goes nowhere.
bool table_fits(const Positions& positions, int count) {
  const std::array<Side, kMaxChannels> sides = table_sides(count);
  // Only sides are compared, not groups. Quad (FL FR BL BR) fails: row 4 reads channel 2 on both
  // sides while the layout puts BL on the left.
  for (int i = 0; i < count; ++i)
    if (sides[i] != positions[i].side) return false;
  return true;
}

template <typename At>
int table_side(const std::array<Term, 3>& terms, int count, const At& at) {
  int sum = 0;
  // Each term is divided before summing, so fractions drop per term and toward zero: (401)/2 +
  // (3)/4 gives 200 + 0.
  for (int t = 0; t < count; ++t) sum += (at(terms[t].a) + (terms[t].b >= 0 ? at(terms[t].b) : 0)) / terms[t].divisor;
  return sum;
}

template <typename Sample>
void table_mix(uint8_t* const* planes, bool planar, int channels, int samples, uint8_t* dst) {
  auto* out = reinterpret_cast<Sample*>(dst);
  const TableRow& row = table_row(channels);
  for (int i = 0; i < samples; ++i) {
    // Planar frames keep one buffer per channel; interleaved frames hold channel c of sample i at
    // i * channels + c in data[0].
    auto at = [&](int channel) -> int {
      return planar ? reinterpret_cast<const Sample*>(planes[channel])[i]
                    : reinterpret_cast<const Sample*>(planes[0])[i * channels + channel];
    };
    out[2 * i] = static_cast<Sample>(table_side(row.left, row.terms, at));
    out[2 * i + 1] = static_cast<Sample>(table_side(row.right, row.terms, at));
  }
}

template <typename Sample>
void mix_samples(uint8_t* const* planes, bool planar, int channels, int samples, const MixWeights& w, uint8_t* dst) {
  auto* out = reinterpret_cast<Sample*>(dst);
  auto at = [&](int channel, int i) -> int {
    return planar ? reinterpret_cast<const Sample*>(planes[channel])[i]
                  : reinterpret_cast<const Sample*>(planes[0])[i * channels + channel];
  };
  for (int i = 0; i < samples; ++i) {
    int left = 0;
    int right = 0;
    for (int c = 0; c < channels; ++c) {
      // Skips channels weighted zero on both sides, such as low-frequency ones, so their samples,
      // which mix_to_stereo left unconverted, are never read.
      if (w.left[c] == 0 && w.right[c] == 0) continue;
      const int value = at(c, i);
      left += value * w.left[c];
      right += value * w.right[c];
    }
    // Each side's weights add up to at most 48, so dividing by 48 keeps the result within the
    // input's range.
    out[2 * i] = static_cast<Sample>(left / kWeightUnit);
    out[2 * i + 1] = static_cast<Sample>(right / kWeightUnit);
  }
}

// True when channel 0 alone feeds the left and channel 1 alone the right, both at full weight: a
// plain left/right pair.
bool is_identity_stereo(const MixWeights& w) {
  return w.left[0] == kWeightUnit && w.left[1] == 0 && w.right[0] == 0 && w.right[1] == kWeightUnit;
}

}  // namespace

int audio_plane_to_s16(uint8_t* dst, uint8_t* src, int bytes, int32_t* outbytes, int fmt) {
  // A negative count becomes 0 so the copies and loops do nothing.
  if (bytes < 0) bytes = 0;
  // Planar formats map to their interleaved form, so one plane of a planar frame converts the same
  // way.
  switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(fmt))) {
    case AV_SAMPLE_FMT_U8:
      if (dst != src) std::memmove(dst, src, bytes);
      *outbytes = bytes;
      return bytes;
    case AV_SAMPLE_FMT_S16:
      if (dst != src) std::memmove(dst, src, bytes);
      *outbytes = bytes & ~1;
      return bytes / 2;
    case AV_SAMPLE_FMT_S32: {
      const int count = bytes / 4;
      auto* out = reinterpret_cast<int16_t*>(dst);
      for (int i = 0; i < count; ++i) {
        int32_t value;
        std::memcpy(&value, src + 4 * i, 4);
        // Keeps the high 16 bits: 0x12345678 becomes 0x1234.
        out[i] = static_cast<int16_t>(value >> 16);
      }
      *outbytes = count * 2;
      return count;
    }
    case AV_SAMPLE_FMT_FLT: {
      const int count = convert_float<float>(dst, src, bytes);
      *outbytes = count * 2;
      return count;
    }
    case AV_SAMPLE_FMT_DBL: {
      const int count = convert_float<double>(dst, src, bytes);
      *outbytes = count * 2;
      return count;
    }
    default:
      // Other formats leave outbytes untouched and report 0 samples.
      return 0;
  }
}

void mix_to_stereo(AVFrame* frame, uint8_t* dst, int32_t* outbytes) {
  *outbytes = 0;
  const int channels = frame->ch_layout.nb_channels;
  const auto fmt = static_cast<AVSampleFormat>(frame->format);
  // Fewer than two channels, more than eight or no samples leave outbytes at 0.
  if (channels < 2 || channels > kMaxChannels || frame->nb_samples <= 0) return;
  const bool planar = av_sample_fmt_is_planar(fmt);
  int linesize = 0;
  // With alignment 1, linesize becomes the exact byte size of one plane, or of the whole
  // interleaved buffer, which is what audio_plane_to_s16 then converts.
  if (av_samples_get_buffer_size(&linesize, channels, frame->nb_samples, fmt, 1) < 0) return;

  const Positions positions = positions_of(frame->ch_layout);
  // The fixed table where it keeps every channel in its place; elsewhere
  // (3.0, 4.0, quad, 5.0, 6.0, 7.0, hexagonal, octagonal, 6.1 back, ...)
  // the table would drop or misplace a channel, and the mix follows the
  // layout instead.
  const bool table = table_fits(positions, channels);
  const MixWeights weights = weights_for(positions, channels);
  int32_t converted = 0;
  // A channel has a non-zero weight exactly when its side is not None (the smallest share, 12,
  // over at most eight members is still at least 1), so when the table fits these are also the
  // channels table_mix reads.
  if (planar) {
    for (int c = 0; c < channels; ++c)
      if (weights.left[c] != 0 || weights.right[c] != 0)
        audio_plane_to_s16(frame->data[c], frame->data[c], linesize, &converted, fmt);
  } else {
    audio_plane_to_s16(frame->data[0], frame->data[0], linesize, &converted, fmt);
  }
  // converted holds the last buffer's count; 0 means the format has no conversion.
  if (converted == 0) return;

  const bool eightBit = av_get_packed_sample_fmt(fmt) == AV_SAMPLE_FMT_U8;
  const int samples = frame->nb_samples;
  // Two output channels per sample at one byte for 8-bit or two for 16-bit: 1024 16-bit samples
  // give 4096 bytes.
  const int32_t bytes = samples * 2 * (eightBit ? 1 : 2);
  // Interleaved stereo is already in left/right order after conversion and is copied as is; planar
  // stereo still goes through table_mix, which interleaves it.
  if (!planar && channels == 2 && (table || is_identity_stereo(weights))) {
    std::memcpy(dst, frame->data[0], bytes);
  } else if (table) {
    if (eightBit)
      table_mix<uint8_t>(frame->data, planar, channels, samples, dst);
    else
      table_mix<int16_t>(frame->data, planar, channels, samples, dst);
  } else if (eightBit) {
    mix_samples<uint8_t>(frame->data, planar, channels, samples, weights, dst);
  } else {
    mix_samples<int16_t>(frame->data, planar, channels, samples, weights, dst);
  }
  *outbytes = bytes;
}

int audio_frame_to_s16(uint8_t* dst, int32_t* outbytes, AVFrame* frame) {
  *outbytes = 0;
  const int channels = frame->ch_layout.nb_channels;
  // Frames with no first buffer or outside one to eight channels produce nothing.
  if (channels < 1 || channels > kMaxChannels || frame->data[0] == nullptr) return 0;
  if (channels == 1) {
    int linesize = 0;
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    if (av_samples_get_buffer_size(&linesize, 1, frame->nb_samples, fmt, 1) < 0) return 0;
    int32_t converted = 0;
    audio_plane_to_s16(frame->data[0], frame->data[0], linesize, &converted, fmt);
    // Mono is converted in place and copied out unmixed, so the output stays one channel.
    std::memcpy(dst, frame->data[0], converted);
    *outbytes = converted;
    return 0;
  }
  mix_to_stereo(frame, dst, outbytes);
  return 0;
}
