#include "engine/FramePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/TAVDecoderContext.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fx = testsupport::fixtures;

// An H.264 clip with B pictures, 120 high and of a width whose buffers the
// shared pool does not hold: the decoder asks for buffers of the coded
// size, in whole 16-pixel macroblocks, and the pool keeps the buffers of
// its last kLayouts sizes for the life of the process, so each clip takes
// the next of kLayouts + 1 coded widths in turn. A test repeated, or run
// after another in one process, then still finds its first size new.
std::string makeClip(const testsupport::TempDir& dir) {
  static int made = 0;
  const int width = 208 + 16 * (made++ % static_cast<int>(FramePool::kLayouts + 1));
  const std::string path = dir.file("pool.mp4");
  std::string err;
  const int status =
      testsupport::Subprocess::run({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                    "testsrc2=size=" + std::to_string(width) + "x120:rate=25:duration=2", "-c:v",
                                    "libx264", "-g", "12", "-bf", "3", "-pix_fmt", "yuv420p", path},
                                   nullptr, &err);
  EXPECT_EQ(status, 0) << err;
  return path;
}

struct Decoded {
  int pictures = 0;
  uint64_t checksum = 0;  // of every plane of every picture
  int64_t freshBuffers = 0;
};

// Opens `path` with `threads` decoding threads, decodes its video to the
// end (seeking back to the start once after `seekAfter` pictures, when
// above 0) and closes it again.
Decoded decodeAll(const std::string& path, int threads, int seekAfter = 0) {
  Decoded out;
  const int64_t before = FramePool::shared().freshBuffers();
  TAVDecoderShared shared;
  std::vector<StreamTitle> titles;
  EXPECT_EQ(avdecoder_open(path.c_str(), &shared, &titles, 0, -2, -1, -1, threads), 0);
  TAVDecoderContext* ctx = shared.iVideoProperties.AVDecoderHnd;
  if (ctx == nullptr || shared.iVideoProperties.iHasVideo != 1) {
    ADD_FAILURE() << "no video decoder for " << path;
    return out;
  }
  yuv2rgb yuv;
  const auto count = [&] {
    ++out.pictures;
    const uint8_t* planes[3] = {yuv.ybuf, yuv.ubuf, yuv.vbuf};
    for (int p = 0; p < 3; ++p) {
      const uint32_t w = p == 0 ? yuv.width : yuv.width / 2;
      const uint32_t h = p == 0 ? yuv.height : yuv.height / 2;
      const int stride = p == 0 ? yuv.ylinesize : yuv.uvlinesize;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) out.checksum = out.checksum * 31 + planes[p][y * stride + x];
    }
  };
  DecoderPacket* packet = avdecoder_packet_alloc();
  bool seeked = seekAfter <= 0;
  while (avdecoder_read_packet(ctx, packet) >= 0) {
    if (packet->pkt->stream_index == ctx->video_index) {
      packet->decodebframe = packet->deblockenabled = 1;
      avdecoder_decode_video(ctx, packet, &yuv);
      if (yuv.got_yuvframe) count();
    }
    av_packet_unref(packet->pkt.get());
    if (!seeked && out.pictures >= seekAfter) {
      seeked = true;
      EXPECT_GE(avdecoder_seek_ms(ctx, 0), 0);
      avdecoder_flush(ctx);
    }
  }
  for (;;) {
    avdecoder_decode_video(ctx, nullptr, &yuv);
    if (!yuv.got_yuvframe) break;
    count();
  }
  avdecoder_packet_free(packet);
  avdecoder_close_video(ctx);
  avdecoder_close_audio(ctx);
  avdecoder_close(ctx, &shared);
  out.freshBuffers = FramePool::shared().freshBuffers() - before;
  return out;
}

// The preview's probe, the play and the next play each open a decoder of
// their own: the later ones take the buffers the earlier ones gave back,
// with or without frame threads and across a seek, and the pictures are
// the same though the buffers come back as the last picture left them.
TEST(FramePool, DecodersInTurnReuseThePictureBuffers) {
  testsupport::TempDir dir;
  const std::string clip = makeClip(dir);
  int64_t made = 0;
  for (const int threads : {1, 4}) {
    const Decoded first = decodeAll(clip, threads);
    ASSERT_EQ(first.pictures, 50) << threads << " threads";
    made += first.freshBuffers;
    const Decoded again = decodeAll(clip, threads);
    EXPECT_EQ(again.pictures, first.pictures) << threads << " threads";
    EXPECT_EQ(again.checksum, first.checksum) << threads << " threads";
    EXPECT_EQ(again.freshBuffers, 0) << threads << " threads";
    const Decoded seeked = decodeAll(clip, threads, 20);
    EXPECT_EQ(seeked.pictures, 70) << threads << " threads";
    EXPECT_EQ(seeked.freshBuffers, 0) << threads << " threads";
  }
  EXPECT_GT(made, 0) << "the decoders took their buffers from the pool";
}

// Pictures of another size take buffers of their own, and the first size's
// stay pooled meanwhile.
TEST(FramePool, EachPictureSizeKeepsItsOwnBuffers) {
  testsupport::TempDir dir;
  const std::string clip = makeClip(dir);
  const Decoded first = decodeAll(clip, 2);
  ASSERT_EQ(first.pictures, 50);
  const Decoded other = decodeAll(testsupport::fixturePath(fx::kOddSizeMp4), 2);
  ASSERT_GT(other.pictures, 0);
  const Decoded back = decodeAll(clip, 2);
  EXPECT_EQ(back.checksum, first.checksum);
  EXPECT_EQ(back.freshBuffers, 0);
}

// Only buffers that are made count: the first decoder of a size makes a
// few (each plane's, for the pictures it holds at once), not one a picture.
TEST(FramePool, AFirstDecoderMakesAFewBuffersNotOneAPicture) {
  testsupport::TempDir dir;
  const Decoded first = decodeAll(makeClip(dir), 1);
  ASSERT_EQ(first.pictures, 50);
  EXPECT_GT(first.freshBuffers, 0);
  EXPECT_LT(first.freshBuffers, 3 * 25);
}

}  // namespace
