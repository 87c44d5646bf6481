#pragma once

#include <string>

namespace testsupport {

// Full path of a generated media fixture. When the file is missing the
// current test fails (it is not skipped) with a message saying how to
// generate the fixtures; the path is returned either way.
std::string fixturePath(const std::string& name);

// The folder the fixtures are generated into.
std::string fixtureDir();

// Names of the files scripts/make-fixtures.sh generates.
namespace fixtures {

// H.264 High with B-frames + AAC-LC in MP4 (moov first), 320x240, 2 s.
inline constexpr char kH264AacMp4[] = "h264_aac.mp4";
// H.264 + AC-3 in Matroska with an ASS track (eng, "English (ASS)", three
// events, two overlapping) and an SRT track (chi, "Chinese (SRT)", two cues),
// the contents of kSubsEngAss and kSubsChiSrt. The muxer shifts every track
// by 5 ms so the AC-3 encoder delay does not start before zero: the cues
// run 0.205-0.905 s and 1.005-1.805 s.
inline constexpr char kH264Ac3SubsMkv[] = "h264_ac3_subs.mkv";
// H.264 + AAC + a mov_text subtitle track (eng) in MP4, 2 s. The track holds
// "Hello" (0.2-0.9 s) and "Second cue" with "Second" in italics (1.0-1.8 s),
// with empty samples filling the gaps.
inline constexpr char kH264AacMovTextMp4[] = "h264_aac_movtext.mp4";
// MPEG-4 Visual Advanced Simple with B-frames + MP3 in AVI, 2 s.
inline constexpr char kMpeg4Mp3Avi[] = "mpeg4_mp3.avi";
// VP8 + Vorbis in WebM, 2 s.
inline constexpr char kVp8VorbisWebm[] = "vp8_vorbis.webm";
// H.264 High 10, yuv420p10le, video only, Matroska, 1 s.
inline constexpr char kH264TenBitMkv[] = "h264_10bit.mkv";
// Motion JPEG, yuvj444p, video only, AVI, 1 s.
inline constexpr char kMjpeg444Avi[] = "mjpeg_444.avi";
// MP3 audio only, 44.1 kHz mono, ID3v2 title "Petrel Test Tone", 2 s.
inline constexpr char kToneMp3[] = "tone.mp3";
// FLAC, 44.1 kHz mono s16, frames of 32768 samples (the last one 22664), 2 s.
inline constexpr char kFlac32768[] = "flac_32768.flac";
// WAV, unsigned 8-bit PCM, 2 channels without a channel mask, 1 s.
inline constexpr char kPcmU8Wav[] = "pcm_u8.wav";
// WAV, 64-bit float PCM, stereo, 1 s.
inline constexpr char kPcmF64Wav[] = "pcm_f64le.wav";
// AAC-LC 5.0(side) (FL FR FC SL SR) described by a program config element.
inline constexpr char kAac50SideM4a[] = "aac_5_0_side.m4a";
// AAC-LC quad (FL FR BL BR) described by a program config element.
inline constexpr char kAacQuadM4a[] = "aac_quad.m4a";
// AC-3 3/2 in Matroska, reported as 5.0(side); one tone per channel, 1 s.
inline constexpr char kAc350SideMka[] = "ac3_5_0_side.mka";
// MPEG-TS H.264 + AAC whose first timestamp is past 3700 s.
inline constexpr char kLateStartTs[] = "late_start.ts";
// H.264 at 642x362, video only, 1 s.
inline constexpr char kOddSizeMp4[] = "odd_642x362.mp4";
// H.264 + AAC at 1920x1080, 2 s.
inline constexpr char kH264_1080pMp4[] = "h264_1080p.mp4";
// H.264 + AC-3 in MP4, 2 s.
inline constexpr char kH264Ac3Mp4[] = "h264_ac3.mp4";
// H.264 + AAC in Matroska, 320x240, 4 s, a key frame every second.
inline constexpr char kH264AacMkv[] = "h264_aac.mkv";
// H.264 + AAC in Matroska, 64x48 at 5 fps, 620 s (three 300-second
// segments, the last one 20 s), a key frame every 5 s.
inline constexpr char kLongH264AacMkv[] = "long_h264_aac.mkv";
// H.264 + AAC in Matroska, 32x32 solid blue at 2 fps, 3 s; any copy of
// it stays under 10 KiB.
inline constexpr char kTinyH264AacMkv[] = "tiny_h264_aac.mkv";
// 16-bit PCM stereo, 44.1 kHz, 24 s, in Matroska packets of 1048576 samples
// (4 MiB once decoded): one whole packet and a short last one.
inline constexpr char kPcmBigFramesMka[] = "pcm_big_frames.mka";
// H.264 with B-frames + AAC in MP4, 320x240, 25 fps, exactly 2 s, a key
// frame every 3 frames (every 120 ms: the last ones at 1800 and 1920 ms).
inline constexpr char kH264DenseKeysMp4[] = "h264_dense_keys.mp4";
// MPEG-TS with AAC only: a 440 Hz tone, 2 s at 22,050 Hz mono, then 2 s at
// 48,000 Hz stereo (the stream's format changes midway).
inline constexpr char kRateChangeTs[] = "rate_change.ts";
// The first 1% of a 4 s H.264 + AAC Matroska file: the headers promise 4 s
// of video and sound, but not one frame is in it whole.
inline constexpr char kCutMkv[] = "cut_1_percent.mkv";
// The first half of the same file: about 2 s of it plays, though the
// headers promise 4 s.
inline constexpr char kCutHalfMkv[] = "cut_half.mkv";
// MPEG-TS H.264 1280x720 + AAC, 25 fps, 1 s, with one key frame (the
// first), and with a key frame every 12 frames (every 480 ms).
inline constexpr char kOneKey720pTs[] = "one_key_720p.ts";
inline constexpr char kKeyEvery12_720pTs[] = "key_every_12_720p.ts";
// MPEG-TS H.264 160x120 with B-frames + AAC, 25 fps, 6 s, with one key
// frame (the first): a seek anywhere else has it far behind.
inline constexpr char kOneKey6sTs[] = "one_key_6s.ts";
// Two 2 s MPEG-TS recordings (H.264 320x240 25 fps + AAC 440 Hz) joined
// end to end: the second one's clock starts again where the first began.
inline constexpr char kJoinedResetTs[] = "joined_reset.ts";
// H.264 + two AAC tracks without titles (440 Hz, then 880 Hz) in Matroska,
// 320x240, 4 s, a key frame every second.
inline constexpr char kTwoAudioMkv[] = "two_audio.mkv";
// H.264 + AAC in Matroska, 160x120 at 10 fps, 30 s: a clip a whole-program
// test plays and stops part way.
inline constexpr char kClip30sMkv[] = "clip_30s.mkv";
// H.264 + AAC in Matroska, 160x120 at 10 fps, 4 s, a key frame every
// second, written to a pipe: it declares no duration and has no index.
inline constexpr char kUnknownLengthMkv[] = "unknown_length.mkv";
// The subtitle sources muxed into kH264Ac3SubsMkv, as standalone files.
inline constexpr char kSubsEngAss[] = "subs_eng.ass";
inline constexpr char kSubsChiSrt[] = "subs_chi.srt";

}  // namespace fixtures
}  // namespace testsupport
