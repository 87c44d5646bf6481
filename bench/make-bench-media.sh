#!/bin/sh
# Makes the long clips the benchmarks play and decode, with the ffmpeg tool,
# into the folder given (default /tmp/petrel-bench-media). Media is never
# committed. A clip already there is kept.
#   h264_1080p30_30s.mp4  1920x1080 30 fps H.264 High with B-frames, 30 s
#   hevc_720p30_30s.mp4   1280x720 30 fps HEVC, 30 s
# Both carry a stereo AAC track, silent but for a 20 ms beep at the start of
# every second, so the sound heard can be matched to the pictures.
#   flash_beep_1080p30_30s.mp4  as the H.264 clip, but every 1.3 s (frame 39k)
#     two pictures are white and a 1 kHz beep sounds for as long (66 ms), so
#     a flash seen can be matched to the beep heard with it.
set -eu
out=${1:-/tmp/petrel-bench-media}
mkdir -p "$out"
beep="aevalsrc=if(lt(mod(t\,1)\,0.02)\,0.5*sin(2*PI*1000*t)\,0):s=48000:c=stereo:d=30"

flashbeep="aevalsrc=if(lt(mod(t\,1.3)\,0.0666)\,0.5*sin(2*PI*1000*t)\,0):s=48000:c=stereo:d=30"
flash="drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(n\,39)\,2)'"

make() { # name size picture-filter sound video-codec-options...
  name=$1 size=$2 filter=$3 sound=$4
  shift 4
  [ -s "$out/$name" ] && return 0
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=$size:rate=30:duration=30,$filter" -f lavfi -i "$sound" \
    "$@" -pix_fmt yuv420p -c:a aac -b:a 128k "$out/$name.part.mp4"
  mv "$out/$name.part.mp4" "$out/$name"
}

make h264_1080p30_30s.mp4 1920x1080 null "$beep" -c:v libx264 -profile:v high -preset veryfast -bf 3 -g 60
make hevc_720p30_30s.mp4 1280x720 null "$beep" -c:v libx265 -preset fast -x265-params log-level=error:bframes=4 -g 60
make flash_beep_1080p30_30s.mp4 1920x1080 "$flash" "$flashbeep" -c:v libx264 -profile:v high -preset veryfast -bf 3 -g 60
echo "$out"
