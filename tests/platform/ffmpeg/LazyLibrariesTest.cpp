#include "platform/ffmpeg/LazyLibraries.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// Each test runs in a process of its own, so the first FFmpeg call in it
// is the one that loads the libraries.
bool codecLibraryMapped() {
  void* handle = dlopen(ffmpeg::LazyLibraries::shared().files()[1], RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Nothing of FFmpeg is mapped until a function of it is called; then all
// of it is.
TEST(FfmpegLazyLibrariesTest, LoadsOnTheFirstCallOnly) {
  if (ffmpeg::LazyLibraries::shared().isLoaded()) GTEST_SKIP() << "FFmpeg is linked directly";
  EXPECT_FALSE(codecLibraryMapped()) << "FFmpeg was loaded before its first use";
  EXPECT_STREQ(av_get_sample_fmt_name(AV_SAMPLE_FMT_S16), "s16");
  EXPECT_TRUE(ffmpeg::LazyLibraries::shared().isLoaded());
  EXPECT_TRUE(codecLibraryMapped());
  EXPECT_TRUE(ffmpeg::LazyLibraries::shared().load());
}

// A first call reaches the function with every argument as the caller
// passed it: in integer registers, as small structures, in vector
// registers' company (variadic counts), and on the stack past the sixth.
TEST(FfmpegLazyLibrariesTest, FirstCallsKeepTheirArguments) {
  // Five integer arguments.
  EXPECT_EQ(av_samples_get_buffer_size(nullptr, 2, 1024, AV_SAMPLE_FMT_S16, 1), 4096);
  // Two structures packed into registers.
  EXPECT_EQ(av_rescale_q(90000, AVRational{1, 90000}, AVRational{1, 1000}), 1000);
  // Four, the last an enumeration.
  EXPECT_EQ(av_rescale_rnd(7, 3, 2, AV_ROUND_UP), 11);
  // Nine, three of them on the stack: the converter takes the layouts and
  // rates it was given.
  AVChannelLayout stereo{}, mono{};
  av_channel_layout_default(&stereo, 2);
  av_channel_layout_default(&mono, 1);
  SwrContext* swr = nullptr;
  ASSERT_EQ(swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, 22050, &stereo, AV_SAMPLE_FMT_S16, 44100, 0, nullptr),
            0);
  ASSERT_NE(swr, nullptr);
  EXPECT_EQ(swr_init(swr), 0);
  // 4410 input samples at 44100 Hz are 100 ms: 2205 samples at 22050 Hz.
  std::vector<int16_t> in(4410 * 2, 1000);
  std::vector<float> out(4096);
  const uint8_t* inPlanes[] = {reinterpret_cast<const uint8_t*>(in.data())};
  uint8_t* outPlanes[] = {reinterpret_cast<uint8_t*>(out.data())};
  const int converted = swr_convert(swr, outPlanes, 4096, inPlanes, 4410);
  EXPECT_GT(converted, 2000);
  EXPECT_LE(converted, 2205);
  swr_free(&swr);
  av_channel_layout_uninit(&stereo);
  av_channel_layout_uninit(&mono);
}

// Threads that make their first calls at once all reach the functions.
TEST(FfmpegLazyLibrariesTest, ConcurrentFirstCalls) {
  std::vector<std::thread> threads;
  std::vector<std::string> values(8);
  for (size_t i = 0; i < values.size(); ++i) {
    threads.emplace_back([&values, i] {
      AVDictionary* dict = nullptr;
      av_dict_set_int(&dict, "n", int64_t(i), 0);
      const AVDictionaryEntry* entry = av_dict_get(dict, "n", nullptr, 0);
      values[i] = entry ? entry->value : "";
      av_dict_free(&dict);
    });
  }
  for (auto& thread : threads) thread.join();
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], std::to_string(i));
}

}  // namespace
