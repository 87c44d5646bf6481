#!/usr/bin/env bash
# Generates the small synthetic media files the tests open, probe and decode.
#
# Usage: scripts/make-fixtures.sh OUTDIR
#
# Every clip is a test pattern and/or sine tones, at most a few seconds long.
# Each file is written under a temporary folder inside OUTDIR and then moved
# into place, so an interrupted run never leaves a truncated file with a final
# name. tests/support/Fixtures.h names every file below; keep the two in step.
#
#   h264_aac.mp4          H.264 High with B-frames + AAC-LC, 320x240, 2 s, moov first
#   h264_ac3_subs.mkv     H.264 + AC-3 + ASS track (eng) + SRT track (chi), 2 s,
#                         key frames at 0 s and 1 s
#   h264_aac_movtext.mp4  H.264 + AAC + mov_text subtitle track (eng, two cues), 2 s
#   mpeg4_mp3.avi         MPEG-4 Visual (Advanced Simple) with B-frames + MP3, 2 s
#   vp8_vorbis.webm       VP8 + Vorbis, 2 s
#   h264_10bit.mkv        H.264 High 10, yuv420p10le, video only, 1 s
#   mjpeg_444.avi         Motion JPEG, yuvj444p, video only, 1 s
#   tone.mp3              MP3 audio only with an ID3v2 title, 2 s
#   flac_32768.flac       FLAC with 32768-sample frames (two full frames and a
#                         short last one), 44.1 kHz mono, 2 s
#   pcm_u8.wav            WAV, unsigned 8-bit PCM, 2 channels (no channel mask), 1 s
#   pcm_f64le.wav         WAV, 64-bit float PCM, stereo, 1 s
#   aac_5_0_side.m4a      AAC-LC 5.0(side): FL FR FC SL SR, signalled by a
#                         program config element, 1 s
#   aac_quad.m4a          AAC-LC quad: FL FR BL BR, program config element, 1 s
#   ac3_5_0_side.mka      AC-3 3/2, decoded as 5.0(side), one tone per channel, 1 s
#   late_start.ts         MPEG-TS H.264 + AAC whose timestamps start after 3700 s,
#                         key frames at 0 s and 1 s of the clip
#   odd_642x362.mp4       H.264 at 642x362 (chroma planes 321x181), 1 s
#   h264_1080p.mp4        H.264 + AAC at 1920x1080, exactly 2 s
#   h264_ac3.mp4          H.264 + AC-3 in MP4, 2 s
#   h264_aac.mkv          H.264 + AAC in Matroska, 320x240, 4 s, key frames every second
#   long_h264_aac.mkv     H.264 + AAC in Matroska, 64x48 at 5 fps, 620 s (three
#                         300-second segments), key frames every 5 s
#   tiny_h264_aac.mkv     H.264 + AAC in Matroska, 32x32 solid blue at 2 fps, 3 s:
#                         any copy of it stays under 10 KiB
#   pcm_big_frames.mka    16-bit PCM stereo at 44.1 kHz in packets of 1048576
#                         samples (4 MiB as 16-bit stereo), 24 s: one whole
#                         packet and a short last one
#   h264_dense_keys.mp4   H.264 with B-frames + AAC, 320x240, 25 fps, exactly
#                         2 s, a key frame every 3 frames (every 120 ms)
#   rate_change.ts        MPEG-TS AAC 440 Hz tone whose format changes midway:
#                         2 s at 22,050 Hz mono, then 2 s at 48,000 Hz stereo
#   cut_1_percent.mkv     the first 1% of a 4 s H.264 + AAC Matroska file: its
#                         headers promise 4 s of video and sound, no frame is whole
#   cut_half.mkv          the first half of that same file: about 2 s of it
#                         plays, its headers promise 4 s
#   one_key_720p.ts       MPEG-TS H.264 1280x720 + AAC, 25 fps, 1 s, one key
#                         frame (the first)
#   key_every_12_720p.ts  the same with a key frame every 12 frames (480 ms)
#   one_key_6s.ts         MPEG-TS H.264 160x120 with B-frames + AAC, 25 fps, 6 s,
#                         one key frame (the first)
#   joined_reset.ts       two 2 s MPEG-TS recordings (H.264 320x240 25 fps +
#                         AAC 440 Hz) joined end to end: the clock starts
#                         again at the join
#   two_audio.mkv         H.264 + two untitled AAC tracks (440 Hz, then 880 Hz),
#                         320x240, 4 s, key frames every second
#   clip_30s.mkv          H.264 + AAC in Matroska, 160x120 at 10 fps, 30 s: long
#                         enough to stop by hand halfway through a whole-program test
#   unknown_length.mkv    H.264 + AAC in Matroska, 160x120 at 10 fps, 4 s, written
#                         to a pipe: no duration and no index, so its length is
#                         unknown until it has been played
#   subs_eng.ass          the ASS source muxed into h264_ac3_subs.mkv
#   subs_chi.srt          the SRT source muxed into h264_ac3_subs.mkv
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi

out=$1
mkdir -p "$out"
work=$(mktemp -d "$out/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs ffmpeg with the given inputs and options and writes NAME (the
# extension picks the container), then moves it into OUTDIR. The encoder
# thread count is fixed because several encoders split work differently,
# and so produce different bytes, with a different number of threads.
# Usage: encode NAME ffmpeg-arguments...
encode() {
  local name=$1
  shift
  ffmpeg -y -nostdin -hide_banner -loglevel error "$@" \
    -threads 2 -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
    "$work/$name"
  publish "$name"
}

# Moves finished files from the work folder into OUTDIR.
publish() {
  local name
  for name in "$@"; do
    mv -f "$work/$name" "$out/$name"
  done
}

# Test pattern video: video SIZE RATE SECONDS
video() { echo "testsrc2=size=$1:rate=$2:duration=$3"; }
# Sine tone: tone FREQUENCY SAMPLE_RATE SECONDS
tone() { echo "sine=frequency=$1:sample_rate=$2:duration=$3"; }

# libx264 with two B-frames between references. The veryfast preset keeps CABAC
# and the High profile, which is what real files mostly look like.
x264_with_bframes=(-c:v libx264 -preset veryfast -bf 2 -pix_fmt yuv420p)
# A key frame every second exactly, so seeking and segment copies have a
# key frame to land on inside a two-second clip.
one_second_gop=(-g 25 -keyint_min 25 -sc_threshold 0)

write_subtitle_sources() {
  cat >"$work/subs_eng.ass" <<'EOF'
[Script Info]
ScriptType: v4.00+
PlayResX: 320
PlayResY: 240
WrapStyle: 0

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Sans,18,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1
Style: Top,Sans,16,&H0000FFFF,&H000000FF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,1,0,8,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.20,0:00:00.90,Default,,0,0,0,,First line
Dialogue: 0,0:00:01.00,0:00:01.80,Default,,0,0,0,,Second line\Nwith a break
Dialogue: 1,0:00:00.50,0:00:01.50,Top,,0,0,0,,{\i1}Styled{\i0} overlap
EOF
  cat >"$work/subs_chi.srt" <<'EOF'
1
00:00:00,200 --> 00:00:00,900
你好

2
00:00:01,000 --> 00:00:01,800
<i>第二行</i>
字幕
EOF
  cat >"$work/movtext_eng.srt" <<'EOF'
1
00:00:00,200 --> 00:00:00,900
Hello

2
00:00:01,000 --> 00:00:01,800
<i>Second</i> cue
EOF
}

make_h264_aac_mp4() {
  encode h264_aac.mp4 \
    -f lavfi -i "$(video 320x240 25 2)" -f lavfi -i "$(tone 440 48000 2)" \
    "${x264_with_bframes[@]}" -c:a aac -b:a 96k -movflags +faststart
}

make_h264_ac3_subs_mkv() {
  encode h264_ac3_subs.mkv \
    -f lavfi -i "$(video 320x240 25 2)" -f lavfi -i "$(tone 440 48000 2)" \
    -i "$work/subs_eng.ass" -i "$work/subs_chi.srt" \
    -map 0:v -map 1:a -map 2:s -map 3:s \
    "${x264_with_bframes[@]}" "${one_second_gop[@]}" -c:a ac3 -b:a 96k -c:s copy \
    -metadata:s:a:0 language=eng \
    -metadata:s:s:0 language=eng -metadata:s:s:0 title="English (ASS)" \
    -metadata:s:s:1 language=chi -metadata:s:s:1 title="Chinese (SRT)"
}

make_h264_aac_movtext_mp4() {
  encode h264_aac_movtext.mp4 \
    -f lavfi -i "$(video 320x240 25 2)" -f lavfi -i "$(tone 440 48000 2)" \
    -i "$work/movtext_eng.srt" \
    -map 0:v -map 1:a -map 2:s \
    "${x264_with_bframes[@]}" -c:a aac -b:a 96k -c:s mov_text \
    -metadata:s:s:0 language=eng -metadata:s:s:0 handler_name="English"
}

make_mpeg4_mp3_avi() {
  encode mpeg4_mp3.avi \
    -f lavfi -i "$(video 320x240 25 2)" -f lavfi -i "$(tone 440 44100 2)" \
    -c:v mpeg4 -bf 2 -q:v 5 -c:a libmp3lame -b:a 96k
}

make_vp8_vorbis_webm() {
  # The "realtime" deadline adapts its effort to wall-clock time, so only
  # "good" gives the same bytes on every run.
  encode vp8_vorbis.webm \
    -f lavfi -i "$(video 320x240 25 2)" -f lavfi -i "$(tone 440 48000 2)" \
    -c:v libvpx -deadline good -cpu-used 5 -b:v 400k -c:a libvorbis -q:a 3
}

make_h264_10bit_mkv() {
  encode h264_10bit.mkv \
    -f lavfi -i "$(video 320x240 25 1)" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p10le
}

make_mjpeg_444_avi() {
  encode mjpeg_444.avi \
    -f lavfi -i "$(video 320x240 25 1)" \
    -c:v mjpeg -pix_fmt yuvj444p -q:v 5
}

make_tone_mp3() {
  encode tone.mp3 \
    -f lavfi -i "$(tone 440 44100 2)" \
    -c:a libmp3lame -b:a 128k -id3v2_version 3 -metadata title="Petrel Test Tone"
}

make_flac_32768() {
  # 2 s at 44.1 kHz is 88200 samples: two full 32768-sample frames and a
  # final 22664-sample frame.
  encode flac_32768.flac \
    -f lavfi -i "$(tone 440 44100 2)" \
    -c:a flac -frame_size 32768
}

make_pcm_wavs() {
  encode pcm_u8.wav \
    -f lavfi -i "$(tone 440 44100 1)" -ac 2 -c:a pcm_u8
  encode pcm_f64le.wav \
    -f lavfi -i "$(tone 440 48000 1)" -ac 2 -c:a pcm_f64le
}

# One sine per channel so each channel is distinguishable after remapping:
# multichannel_tones LAYOUT CHANNEL_COUNT
multichannel_tones() {
  local layout=$1 count=$2 exprs="" i
  for ((i = 0; i < count; i++)); do
    exprs+="${exprs:+|}sin($((330 + 110 * i))*2*PI*t)*0.5"
  done
  echo "aevalsrc=exprs=$exprs:channel_layout=$layout:sample_rate=48000:duration=1"
}

make_aac_multichannel() {
  # Neither layout has an AAC channel configuration of its own, so the
  # encoder describes it with a program config element.
  encode aac_5_0_side.m4a \
    -f lavfi -i "$(multichannel_tones '5.0(side)' 5)" -c:a aac -b:a 192k
  encode aac_quad.m4a \
    -f lavfi -i "$(multichannel_tones quad 4)" -c:a aac -b:a 160k
  # AC-3's 3/2 mode, which decoders do report as 5.0(side).
  encode ac3_5_0_side.mka \
    -f lavfi -i "$(multichannel_tones '5.0(side)' 5)" -c:a ac3 -b:a 192k
}

make_late_start_ts() {
  encode late_start.ts \
    -f lavfi -i "$(video 320x240 25 2)" -f lavfi -i "$(tone 440 48000 2)" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "${one_second_gop[@]}" -c:a aac -b:a 96k \
    -output_ts_offset 3700
}

make_odd_size_mp4() {
  encode odd_642x362.mp4 \
    -f lavfi -i "$(video 642x362 25 1)" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p
}

make_1080p_mp4() {
  encode h264_1080p.mp4 \
    -f lavfi -i "$(video 1920x1080 25 2)" -f lavfi -i "$(tone 440 48000 2)" \
    -c:v libx264 -preset ultrafast -crf 30 -pix_fmt yuv420p -c:a aac -b:a 96k
}

make_player_paths() {
  encode h264_ac3.mp4 \
    -f lavfi -i "$(video 320x240 25 2)" -f lavfi -i "$(tone 440 48000 2)" \
    "${x264_with_bframes[@]}" -c:a ac3 -b:a 96k -movflags +faststart
  encode h264_aac.mkv \
    -f lavfi -i "$(video 320x240 25 4)" -f lavfi -i "$(tone 440 48000 4)" \
    "${x264_with_bframes[@]}" "${one_second_gop[@]}" -c:a aac -b:a 96k
  encode long_h264_aac.mkv \
    -f lavfi -i "$(video 64x48 5 620)" -f lavfi -i "$(tone 440 8000 620)" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -keyint_min 25 -sc_threshold 0 \
    -c:a aac -b:a 12k -ac 1
  encode tiny_h264_aac.mkv \
    -f lavfi -i "color=c=blue:size=32x32:rate=2:duration=3" -f lavfi -i "$(tone 440 8000 3)" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 2 -c:a aac -b:a 12k -ac 1
}

make_pcm_big_frames() {
  encode pcm_big_frames.mka \
    -f lavfi -i "$(tone 440 44100 24)" -ac 2 -af asetnsamples=n=1048576:p=0 -c:a pcm_s16le
}

make_h264_dense_keys_mp4() {
  encode h264_dense_keys.mp4 \
    -f lavfi -i "$(video 320x240 25 2)" -f lavfi -i "$(tone 440 48000 2)" \
    "${x264_with_bframes[@]}" -g 3 -keyint_min 3 -sc_threshold 0 -c:a aac -b:a 96k -movflags +faststart
}

make_rate_change_ts() {
  # Two recordings joined byte for byte, as broadcast captures are; the
  # second one's times continue where the first one's end.
  ffmpeg -y -nostdin -hide_banner -loglevel error -f lavfi -i "$(tone 440 22050 2)" \
    -c:a aac -b:a 64k -threads 2 -fflags +bitexact -flags:a +bitexact "$work/rate_a.ts"
  ffmpeg -y -nostdin -hide_banner -loglevel error -f lavfi -i "$(tone 440 48000 2)" -ac 2 \
    -c:a aac -b:a 96k -output_ts_offset 2 -threads 2 -fflags +bitexact -flags:a +bitexact "$work/rate_b.ts"
  cat "$work/rate_a.ts" "$work/rate_b.ts" >"$work/rate_change.ts"
  publish rate_change.ts
}

make_cut_mkv() {
  ffmpeg -y -nostdin -hide_banner -loglevel error \
    -f lavfi -i "$(video 320x240 25 4)" -f lavfi -i "$(tone 440 48000 4)" \
    "${x264_with_bframes[@]}" -c:a aac -b:a 96k \
    -threads 2 -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact "$work/whole.mkv"
  head -c $(($(stat -c %s "$work/whole.mkv") / 100)) "$work/whole.mkv" >"$work/cut_1_percent.mkv"
  head -c $(($(stat -c %s "$work/whole.mkv") / 2)) "$work/whole.mkv" >"$work/cut_half.mkv"
  publish cut_1_percent.mkv cut_half.mkv
}

make_720p_ts() {
  local name gop
  for name in one_key_720p.ts:250 key_every_12_720p.ts:12; do
    gop=${name#*:}
    encode "${name%:*}" \
      -f lavfi -i "$(video 1280x720 25 1)" -f lavfi -i "$(tone 440 48000 1)" \
      -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g "$gop" -keyint_min "$gop" -sc_threshold 0 \
      -c:a aac -b:a 96k
  done
}

make_one_key_ts() {
  encode one_key_6s.ts \
    -f lavfi -i "$(video 160x120 25 6)" -f lavfi -i "$(tone 440 48000 6)" \
    "${x264_with_bframes[@]}" -g 1000 -keyint_min 1000 -sc_threshold 0 -c:a aac -b:a 64k
}

make_joined_ts() {
  local part
  for part in 1 2; do
    ffmpeg -y -nostdin -hide_banner -loglevel error \
      -f lavfi -i "$(video 320x240 25 2)" -f lavfi -i "$(tone 440 48000 2)" \
      -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 12 -c:a aac -b:a 96k \
      -threads 2 -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact "$work/part$part.ts"
  done
  cat "$work/part1.ts" "$work/part2.ts" >"$work/joined_reset.ts"
  publish joined_reset.ts
}

# Two sound tracks without titles, told apart by their tones.
make_two_audio_mkv() {
  encode two_audio.mkv \
    -f lavfi -i "$(video 320x240 25 4)" -f lavfi -i "$(tone 440 48000 4)" -f lavfi -i "$(tone 880 48000 4)" \
    -map 0:v -map 1:a -map 2:a \
    "${x264_with_bframes[@]}" "${one_second_gop[@]}" -c:a aac -b:a 64k
}

# Whole-program tests: a clip played, then stopped part way.
make_clip_30s_mkv() {
  encode clip_30s.mkv \
    -f lavfi -i "$(video 160x120 10 30)" -f lavfi -i "$(tone 440 8000 30)" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 10 -c:a aac -b:a 12k -ac 1
}

# Written as a live recording is: a muxer writing to a pipe cannot go back
# to fill in the length or append an index.
make_unknown_length_mkv() {
  ffmpeg -y -nostdin -hide_banner -loglevel error \
    -f lavfi -i "$(video 160x120 10 4)" -f lavfi -i "$(tone 440 8000 4)" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 10 -c:a aac -b:a 12k -ac 1 \
    -threads 2 -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
    -f matroska - >"$work/unknown_length.mkv"
  publish unknown_length.mkv
}

write_subtitle_sources
make_h264_aac_mp4
make_h264_ac3_subs_mkv
make_h264_aac_movtext_mp4
make_mpeg4_mp3_avi
make_vp8_vorbis_webm
make_h264_10bit_mkv
make_mjpeg_444_avi
make_tone_mp3
make_flac_32768
make_pcm_wavs
make_aac_multichannel
make_late_start_ts
make_odd_size_mp4
make_1080p_mp4
make_player_paths
make_pcm_big_frames
make_h264_dense_keys_mp4
make_rate_change_ts
make_cut_mkv
make_720p_ts
make_one_key_ts
make_joined_ts
make_two_audio_mkv
make_clip_30s_mkv
make_unknown_length_mkv
publish subs_eng.ass subs_chi.srt
