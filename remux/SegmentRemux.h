#pragma once

#include <cstdint>
#include <string>

// Copies the video stream of `inname`, packet for packet, from `start`
// seconds for `duration` seconds into a new MP4 file `outname` (replaced
// atomically when done; no audio). Seconds count from the start of the
// input. Copying begins with the first key frame shown at or after the
// start, as the ffmpeg tool's "-vcodec copy -an -ss S -t D" does, and ends
// with the first packet decoded at or after start + duration. Times in the
// output count from its first picture.
//
// Answers the input time in ms of the first packet copied, or -1 when the
// input cannot be opened, has no video, the output cannot be written, or
// the segment holds no packet. The input is opened by InputOpener's rules
// (regular local files, checked network peers); a network read that stalls
// fails after its read timeout, and the whole remux gives up after a minute,
// so the calling thread is never held for ever. The want values and the
// two reserved arguments are accepted for callers' sake and not used: only
// video is copied. One remux runs at a time; others wait. `http_headers`
// go with a network input's requests (InputOpener::open).
int64_t transcode_to_mp4(const char* inname, const char* outname, int wantvideo, int wantaudio, int reserved1,
                         int reserved2, int start, int duration, const std::string& http_headers = {});
