/*
 * Tests AvDecoderLib without a player around it. One test copies a one-second span of a fixture
 * into an mp4 and measures the result with ffprobe; it also expects -1 for an input that does not
 * exist. The other checks that a fresh object accepts every playback control and stores the
 * channel and the volume in its shared info.
 */
#include "engine/AvDecoderLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/Fixtures.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace {

// ffprobe prints only the container duration, as a bare number. atof gives 0 if nothing was
// printed.
double probedDuration(const std::string& path) {
  std::string out;
  testsupport::Subprocess::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                               &out);
  return std::atof(out.c_str());
}

TEST(AvDecoderLibRemux, CopiesTheSegmentFromStartToEnd) {
  testsupport::TempDir dir;
  AvDecoderLib lib;
  const std::string in = testsupport::fixturePath(testsupport::fixtures::kH264_1080pMp4);
  const std::string out = dir.file("0.mp4");
  // 0 and 1 are the start and end seconds, and the call answers 0 when the copy succeeds.
  const int64_t first =
      lib.TransCode_to_mp4_endtime_inname_outname_wantvideo_wantaudio(0, 1, in.c_str(), out.c_str(), 0, 1);
  EXPECT_EQ(first, 0);
  EXPECT_NEAR(probedDuration(out), 1.0, 0.1) << "end - start seconds are copied";
  EXPECT_EQ(
      lib.TransCode_to_mp4_endtime_inname_outname_wantvideo_wantaudio(0, 1, "/nonexistent.mkv", out.c_str(), 0, 1), -1);
}

TEST(AvDecoderLibState, StartsWithNoPlayAndControlsDoNothing) {
  AvDecoderLib lib;
  lib.codec_start(500);
  lib.codec_pause();
  lib.codec_continue();
  lib.codec_seek_prepare();
  lib.codec_stop();
  EXPECT_EQ(lib.videoThread(), nullptr);
  EXPECT_EQ(lib.Read_Subtitle_Packet(0), nullptr);
  lib.setChannel(2);
  lib.setVolume(3.5f);
  EXPECT_EQ(lib.get_shareinfo()->audio_lr_channel, 2);
  EXPECT_FLOAT_EQ(lib.get_shareinfo()->fvolume, 3.5f);
}

}  // namespace
