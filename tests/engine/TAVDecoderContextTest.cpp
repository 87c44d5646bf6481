/*
 * Tests the decoder context against fixture files and against media made by the ffmpeg tool. It
 * covers stream choice and the facts recorded on open, and refusal of unsupported addresses,
 * non-regular files, untrusted servers and stalled connections. It also covers seek targets,
 * packet times, audio decoding to 16-bit PCM, and video decoding with its switches. Each test
 * opens input through Opened, which calls avdecoder_open and on destruction closes video, audio
 * and then the context. Helpers read packets with avdecoder_read_packet and feed them to the
 * decode calls, then compare the result with the ffmpeg tool, with tone measurements or with
 * expected counts.
 */
#include "engine/TAVDecoderContext.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Fifo.h"
#include "tests/support/Fixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SelfSignedHttpsServer.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/SilentServer.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::fixturePath;
namespace fx = testsupport::fixtures;

// An input opened for a test, closed again in the engine's order.
struct Opened {
  // The context pointer lives in iVideoProperties.AVDecoderHnd, so ctx() is null whenever the open
  // failed.
  TAVDecoderShared shared;
  std::vector<StreamTitle> titles;
  int ret = -1;

  Opened(const std::string& path, int want_video, int want_audio, int want_subtitle, int threads = 1, int preview = 0,
         std::shared_ptr<const std::atomic<int32_t>> abort = nullptr) {
    // ret is 0 on success and -1 on failure, as the tests below expect.
    ret = avdecoder_open(path.c_str(), &shared, &titles, preview, want_video, want_audio, want_subtitle, threads,
                         std::move(abort));
  }
  ~Opened() {
    // Closing is skipped when the open left no context. The video and audio decoders are closed
    // before avdecoder_close releases the context together with the shared state.
    if (TAVDecoderContext* c = ctx()) {
      avdecoder_close_video(c);
      avdecoder_close_audio(c);
      avdecoder_close(c, &shared);
    }
  }
  TAVDecoderContext* ctx() const { return shared.iVideoProperties.AVDecoderHnd; }
  const TVideoProperties& vp() const { return shared.iVideoProperties; }
};

// Runs the ffmpeg tool to make a small input for one test.
void make_media(std::vector<std::string> args) {
  // -nostdin keeps the tool from reading the test's terminal, -y overwrites the output in the temp
  // dir, and -v error leaves only errors, which err collects for the failure message.
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-y", "-v", "error"});
  std::string err;
  ASSERT_EQ(testsupport::Subprocess::run(args, nullptr, &err), 0) << err;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the file as raw bytes; a missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every audio packet of the input decoded to 16-bit PCM.
std::string decode_all_audio(TAVDecoderContext* ctx) {
  std::string pcm;
  std::vector<uint8_t> out;
  DecoderPacket* packet = avdecoder_packet_alloc();
  while (avdecoder_read_packet(ctx, packet) >= 0) {
    if (packet->pkt->stream_index == ctx->audio_index) {
      // One packet may take several calls. A call that reports usedbytes 0 keeps the packet and
      // must give PCM, and the loop ends once the whole packet is used or a call fails. The 1000
      // calls bound a decoder that never finishes.
      for (int guard = 0; guard < 1000; ++guard) {
        sample s;
        const int ret = avdecoder_decode_audio(ctx, packet, &out, &s);
        // Output is appended on every call, including the one that consumes the packet, since that
        // call can still give samples.
        pcm.append(reinterpret_cast<const char*>(out.data()), s.outsize);
        EXPECT_TRUE(ret < 0 || s.usedbytes == 0 || s.usedbytes == packet->pkt->size);
        if (ret < 0 || s.usedbytes > 0) break;
        EXPECT_GT(s.outsize, 0) << "a call that keeps the packet must give PCM";
      }
    }
    // The packet is unreferenced after each read so that the next avdecoder_read_packet fills it
    // afresh.
    av_packet_unref(packet->pkt.get());
  }
  avdecoder_packet_free(packet);
  return pcm;
}

// Power of one frequency in a channel of interleaved stereo 16-bit PCM.
double tone_power(const std::string& pcm, int channel, double freq, int rate) {
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  // Each stereo frame is two 16-bit samples, or four bytes.
  const size_t frames = pcm.size() / 4;
  const double w = 2 * M_PI * freq / rate;
  double re = 0, im = 0;
  // Correlates the channel with a cosine and a sine at one frequency, a single DFT bin. A tone of
  // amplitude A sums to about A·N/2, so after dividing by N² the power is about A²/4 whatever the
  // length.
  for (size_t i = 0; i < frames; ++i) {
    re += samples[2 * i + channel] * std::cos(w * i);
    im += samples[2 * i + channel] * std::sin(w * i);
  }
  return (re * re + im * im) / (double(frames) * frames);
}

// The rows show the open's convention for want_*: -2 takes the first stream of a kind, -1 none,
// and a number that stream. With preview 1 and nothing wanted, the last stream of each kind is
// chosen, here subtitle 3 over 2.
struct OpenCase {
  const char* name;
  const char* fixture;
  int want_video, want_audio, want_subtitle, preview;
  int video, audio, subtitle;  // chosen indexes
  const char* videoCodec;
  const char* audioCodec;
  int fps;
  int isMp4;
  // Channel count of the decoded PCM, 0 when no audio is chosen.
  uint32_t decodeChannels;
};

// Makes gtest print only the case name for a failing parameter instead of a byte dump of the
// struct.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTable, ChoosesStreamsAndRecordsTheirFacts) {
  const OpenCase& c = GetParam();
  Opened o(fixturePath(c.fixture), c.want_video, c.want_audio, c.want_subtitle, 1, c.preview);
  ASSERT_EQ(o.ret, 0);
  ASSERT_NE(o.ctx(), nullptr);
  EXPECT_EQ(o.vp().iVideoStreamNum, c.video);
  EXPECT_EQ(o.vp().iAudioStreamNum, c.audio);
  EXPECT_EQ(o.vp().iSubTitleStreamNum, c.subtitle);
  EXPECT_EQ(o.ctx()->video_index, c.video);
  EXPECT_EQ(o.ctx()->audio_index, c.audio);
  EXPECT_EQ(o.ctx()->subtitle_index, c.subtitle);
  EXPECT_EQ(o.vp().iHasVideo, c.video >= 0 ? 1 : 0);
  EXPECT_EQ(o.vp().iHasAudio, c.audio >= 0 ? 1 : 0);
  EXPECT_EQ(o.vp().iHasSubTitle, c.subtitle >= 0 ? 1 : 0);
  EXPECT_STREQ(o.vp().iVideoCodecName, c.videoCodec);
  EXPECT_STREQ(o.vp().iAudioCodecName, c.audioCodec);
  EXPECT_EQ(o.vp().iFps, c.fps);
  EXPECT_EQ(o.vp().is_mp4, c.isMp4);
  EXPECT_EQ(o.vp().iDecodeChannels, c.decodeChannels);
  // Every stream of the input is listed, so the count of titles equals total_stream.
  EXPECT_EQ(o.vp().total_stream, static_cast<int32_t>(o.titles.size()));
  // An open alone leaves max_ref_frames at -1 and no H.264 extradata buffer.
  EXPECT_EQ(o.vp().max_ref_frames, -1);
  EXPECT_EQ(o.vp().h264_extradata_buf, nullptr);
}

// The last lambda names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, OpenTable,
    ::testing::Values(
        OpenCase{"FirstOfEachKind", fx::kH264AacMp4, -2, -2, -2, 0, 0, 1, -1, "h264", "aac", 25, 1, 1},
        OpenCase{"ByIndex", fx::kH264Ac3SubsMkv, 0, 1, 3, 0, 0, 1, 3, "h264", "ac3", 25, 0, 1},
        OpenCase{"NoneWanted", fx::kH264Ac3SubsMkv, -1, -1, -1, 0, -1, -1, -1, nullptr, nullptr, 0, 0, 0},
        OpenCase{"PreviewTakesTheLast", fx::kH264Ac3SubsMkv, -1, -1, -1, 1, 0, 1, 3, "h264", "ac3", 25, 0, 1},
        OpenCase{"AudioOnly", fx::kToneMp3, -2, -2, -2, 0, -1, 0, -1, nullptr, "mp3", 0, 0, 1},
        OpenCase{"EightBitStereoWav", fx::kPcmU8Wav, -2, -2, -2, 0, -1, 0, -1, nullptr, "pcm_u8", 0, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AvdecoderOpen, ListsStreamsWithLanguageTitleAndCodec) {
  Opened o(fixturePath(fx::kH264Ac3SubsMkv), -2, -2, -2);
  ASSERT_EQ(o.ret, 0);
  // The Matroska fixture holds video, audio and two subtitle tracks, listed in stream order.
  ASSERT_EQ(o.titles.size(), 4u);
  const int kinds[] = {kStreamKindVideo, kStreamKindAudio, kStreamKindSubtitle, kStreamKindSubtitle};
  const char* codecs[] = {"h264", "ac3", "ass", "subrip"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(o.titles[i].kind, kinds[i]) << i;
    EXPECT_STREQ(o.titles[i].codecname, codecs[i]) << i;
  }
  EXPECT_EQ(o.titles[2].language, "eng");
  EXPECT_EQ(o.titles[2].title, "English (ASS)");
  EXPECT_EQ(o.titles[3].language, "chi");
  EXPECT_EQ(o.titles[3].title, "Chinese (SRT)");
  EXPECT_EQ(o.vp().total_subtitle_stream, 2);
  // With -2 the first subtitle stream, index 2 with the ASS codec, is chosen ahead of the SubRip
  // one.
  EXPECT_EQ(o.vp().iSubTitleStreamNum, 2);
  EXPECT_EQ(o.ctx()->subtitle_codec->id, AV_CODEC_ID_ASS);
  // Duration is in milliseconds, with 50 ms of slack around the 2 s input.
  EXPECT_NEAR(o.vp().iDuration, 2000, 50);
}

TEST(AvdecoderOpen, FirstAudioOfTwoIsTakenWithItsFacts) {
  testsupport::TempDir dir;
  // Stream 0 is a 44,100 Hz mono sine and stream 1 a 22,050 Hz sine converted to stereo, both
  // stored as 16-bit PCM.
  const std::string path = dir.file("two_audio.mka");
  make_media({"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=0.3", "-f", "lavfi", "-i",
              "sine=sample_rate=22050:duration=0.3", "-filter_complex", "[1]aformat=channel_layouts=stereo[b]", "-map",
              "0", "-map", "[b]", "-c:a", "pcm_s16le", path});
  // Each row gives the wanted audio index, the stream expected, and that stream's rate and
  // channels.
  struct {
    int want;
    int chosen;
    uint32_t rate, channels;
  } rows[] = {{-2, 0, 44100, 1}, {1, 1, 22050, 2}};
  for (const auto& row : rows) {
    Opened o(path, -2, row.want, -2);
    ASSERT_EQ(o.ret, 0);
    EXPECT_EQ(o.vp().iAudioStreamNum, row.chosen);
    EXPECT_EQ(o.vp().total_audio_stream, 2);
    EXPECT_EQ(o.vp().iSampleRate, row.rate);
    EXPECT_EQ(o.vp().iChannels, row.channels);
    const AVRational tb = o.ctx()->format_ctx->streams[row.chosen]->time_base;
    // av_cmp_q returns 0 only for equal rationals, so the context's audio time base must be the
    // chosen stream's own.
    EXPECT_EQ(av_cmp_q(o.ctx()->audio_time_base, tb), 0);
  }
}

TEST(AvdecoderOpen, SubtitleWithoutCodecIdClearsTheChoice) {
  testsupport::TempDir dir;
  const std::string made = dir.file("subs.mkv");
  make_media({"-f", "lavfi", "-i", "sine=duration=1", "-i", fixturePath(fx::kSubsChiSrt), "-i",
              fixturePath(fx::kSubsChiSrt), "-map", "0", "-map", "1", "-map", "2", "-c:a", "pcm_s16le", "-c:s", "srt",
              made});
  // Rename the last track's codec to one the library does not know.
  std::string bytes = read_all(made);
  // The last occurrence of the codec id belongs to the last track. Replacing it with a string of
  // the same 11 bytes keeps every element size in the file valid.
  const size_t at = bytes.rfind("S_TEXT/UTF8");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 11, "S_TEXT/UTF9");
  const std::string path = dir.file("unknown.mkv");
  testsupport::writeFile(path, bytes);

  Opened first(path, -1, -1, -2);  // takes stream 1, then stream 2 has no codec id
  ASSERT_EQ(first.ret, 0);
  EXPECT_EQ(first.titles[2].kind, kStreamKindSubtitle);
  EXPECT_EQ(first.titles[2].codecname, nullptr);
  // The choice is expected to be cleared, while the stream still counts in total_subtitle_stream.
  EXPECT_EQ(first.vp().iSubTitleStreamNum, -1);
  EXPECT_EQ(first.vp().iHasSubTitle, 0);
  EXPECT_EQ(first.vp().total_subtitle_stream, 2);
}

TEST(AvdecoderOpen, CoverArtIsNotAVideoStream) {
  testsupport::TempDir dir;
  const std::string path = dir.file("cover.mp3");
  // The second stream is a single 16×16 PNG frame marked attached_pic, the way MP3 files carry
  // cover art.
  make_media({"-i", fixturePath(fx::kToneMp3), "-f", "lavfi", "-i", "color=c=red:s=16x16:d=0.04", "-map", "0:a", "-map",
              "1:v", "-frames:v", "1", "-c:a", "copy", "-c:v", "png", "-disposition:v", "attached_pic", path});
  Opened o(path, -2, -2, -2);
  ASSERT_EQ(o.ret, 0);
  ASSERT_EQ(o.titles.size(), 2u);
  // The cover is listed, but as kStreamKindOther, and it counts toward no video total.
  EXPECT_EQ(o.titles[1].kind, kStreamKindOther);
  EXPECT_EQ(o.vp().iHasVideo, 0);
  EXPECT_EQ(o.vp().total_video_stream, 0);
  EXPECT_EQ(o.vp().iVideoStreamNum, -1);
  EXPECT_EQ(o.vp().iHasAudio, 1);
}

TEST(AvdecoderOpen, FailureLeavesNoContextAndNoStreamList) {
  TAVDecoderShared shared;
  // A nonzero total_stream beforehand shows that the failed open resets it.
  shared.iVideoProperties.total_stream = 5;
  std::vector<StreamTitle> titles;
  EXPECT_EQ(avdecoder_open("/nonexistent/file.mp4", &shared, &titles, 0, -2, -2, -2, 1), -1);
  EXPECT_EQ(shared.iVideoProperties.AVDecoderHnd, nullptr);
  EXPECT_EQ(shared.iVideoProperties.total_stream, 0);
  EXPECT_TRUE(titles.empty());
}

TEST(AvdecoderOpen, RefusesAddressesOutsideTheNetworkProtocols) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("x.srt"), read_all(fixturePath(fx::kSubsChiSrt)));
  const std::string local = fixturePath(fx::kToneMp3);
  // Each address reaches a local file or inline data through something other than the network
  // protocols, and every one must fail without leaving a context.
  const std::string hostile[] = {
      "file://" + local,
      "FILE://" + local,
      "concat:" + local + "|" + local,  // read as a (missing) local file name, not a protocol
      "subfile,,start,0,end,0,,:" + local,
      "data:audio/mpeg;base64,AAAA",
      "ftp://127.0.0.1/x.mp3",
      "gopher://127.0.0.1/x",
  };
  for (const std::string& address : hostile) {
    Opened o(address, -2, -2, -2);
    EXPECT_EQ(o.ret, -1) << address;
    EXPECT_EQ(o.ctx(), nullptr) << address;
  }
  // The same file by its plain path opens.
  Opened plain(local, -2, -2, -2);
  EXPECT_EQ(plain.ret, 0);
}

TEST(AvdecoderOpen, RefusesAServerWithAnUntrustedCertificate) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("tone.mp3"), read_all(fixturePath(fx::kToneMp3)));
  testsupport::SelfSignedHttpsServer server(dir.path());
  ASSERT_TRUE(server.started()) << server.error();
  const std::string url = server.url("/tone.mp3");

  // Without certificate checks the library plays from this server.
  AVFormatContext* bare = nullptr;
  AVDictionary* unchecked = nullptr;
  av_dict_set(&unchecked, "tls_verify", "0", 0);
  EXPECT_EQ(avformat_open_input(&bare, url.c_str(), nullptr, &unchecked), 0);
  av_dict_free(&unchecked);
  avformat_close_input(&bare);

  // The server has just been shown to serve the file, so this failure comes from refusing its
  // self-signed certificate.
  Opened o(url, -2, -2, -2);
  EXPECT_EQ(o.ret, -1);
  EXPECT_EQ(o.ctx(), nullptr);
}

TEST(AvdecoderOpen, RefusesPipesAndOtherFilesThatAreNotRegularWithoutOpeningThem) {
  // open() of a pipe without a writer blocks; the play and the probe must
  // refuse it before.
  testsupport::TempDir dir;
  // Three non-regular entries are checked: a fifo, a symbolic link to that fifo, and a directory.
  testsupport::Fifo fifo(dir.file("fifo.mp4"));
  ASSERT_TRUE(fifo.created());
  ASSERT_EQ(symlink(fifo.path().c_str(), dir.file("link.mp4").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("folder.mp4").c_str(), 0755), 0);
  for (const std::string& path : {fifo.path(), dir.file("link.mp4"), dir.file("folder.mp4")}) {
    // Each entry is tried with preview off and on, and each refusal must be logged.
    for (int preview : {0, 1}) {
      testsupport::LogCapture log;
      Opened o(path, -2, -2, -2, 1, preview);
      EXPECT_EQ(o.ret, -1) << path << " preview " << preview;
      EXPECT_EQ(o.ctx(), nullptr);
      EXPECT_TRUE(log.contains("not a regular file")) << path;
    }
  }
  EXPECT_FALSE(fifo.wasOpened()) << "the pipe was opened: the open blocked until the test freed it";
}

TEST(AvdecoderOpen, FailureLogLeavesOutCredentials) {
  // A port nobody listens on any more: the connection is refused at once.
  std::string url;
  {
    testsupport::SilentServer closed;
    url = closed.url("/x.ts");
  }
  url.replace(url.find("://") + 3, 0, "user:s3cret@");
  testsupport::LogCapture log;
  Opened o(url, -2, -2, -2);
  EXPECT_EQ(o.ret, -1);
  // The logged address keeps the scheme, host and port but masks the user and password as ***.
  EXPECT_TRUE(log.contains("http://***@127.0.0.1:"));
  EXPECT_FALSE(log.contains("s3cret"));
}

// Opens the silent server's stream on a worker and answers what the open
// returned, or nullopt when it still waits after a minute. That limit only
// keeps a failing test from hanging; closing the server then resets the
// connection, which ends the open. How soon an open gives up is measured in
// bench/, not here.
std::optional<int> openSilentStream(std::unique_ptr<testsupport::SilentServer> silent,
                                    std::shared_ptr<const std::atomic<int32_t>> abort = nullptr) {
  // The URL is copied into the lambda before the server may be reset. launch::async runs the open
  // on its own thread, so wait_for can time it.
  auto opened = std::async(std::launch::async, [url = silent->url("/stream.ts"), abort] {
    return Opened(url, -2, -2, -2, 1, 0, abort).ret;
  });
  if (opened.wait_for(60s) == std::future_status::ready) return opened.get();
  silent.reset();
  // Once the reset has ended the open, get waits for it, so the worker and its Opened are finished
  // before the function returns.
  opened.get();
  return std::nullopt;
}

// Sets the network timeout for one test.
struct ScopedNetworkTimeout : testsupport::OnScopeExit<void (*)()> {
  // On scope exit the timeout goes back to 10,000,000 µs, or 10 s. The + turns the captureless
  // lambda into the function pointer that OnScopeExit holds.
  explicit ScopedNetworkTimeout(int64_t timeout_us)
      : OnScopeExit(+[] { avdecoder_set_network_timeout_us(10'000'000); }) {
    avdecoder_set_network_timeout_us(timeout_us);
  }
};

TEST(AvdecoderOpen, SilentServerIsAbandonedOnAbort) {
  // A timeout far beyond the test's limit: only the abort can end the open.
  ScopedNetworkTimeout hour(3600'000'000);
  // Raised once, before or while the open waits: the open never lowers it.
  for (const auto delay : {0ms, 200ms}) {
    // A fresh flag each round, shared with the open, which reads it while it waits.
    auto abort = std::make_shared<std::atomic<int32_t>>(0);
    // With no delay the flag is set before the open starts, and the stopper's later store changes
    // nothing.
    if (delay == 0ms) abort->store(1);
    std::thread stopper([&] {
      std::this_thread::sleep_for(delay);
      abort->store(1);
    });
    // Each round gets its own new silent server.
    const std::optional<int> ret = openSilentStream(std::make_unique<testsupport::SilentServer>(), abort);
    stopper.join();
    EXPECT_EQ(ret, -1) << "the abort must end an open that waits on a silent server, raised after " << delay.count()
                       << " ms";
  }
}

TEST(AvdecoderOpen, SilentServerTimesOut) {
  // 500,000 µs is half a second, far below the minute that openSilentStream waits before giving
  // up.
  ScopedNetworkTimeout halfSecond(500'000);
  EXPECT_EQ(openSilentStream(std::make_unique<testsupport::SilentServer>()), -1)
      << "the network timeout must end an open that waits on a silent server";
}

TEST(AvdecoderOpen, StartTimeOverAnHourCountsAsZero) {
  // The fixture's start time lies beyond an hour, and the open records it as 0 both in iStartTime
  // and in the format context.
  Opened o(fixturePath(fx::kLateStartTs), -2, -2, -2);
  ASSERT_EQ(o.ret, 0);
  EXPECT_EQ(o.vp().iStartTime, 0u);
  EXPECT_EQ(o.ctx()->format_ctx->start_time, 0);
  EXPECT_GT(o.vp().iDuration, 1500u);
  // Seeking to 0 and reading a packet still work with the start time zeroed.
  EXPECT_GE(avdecoder_seek_ms(o.ctx(), 0), 0);
  DecoderPacket* packet = avdecoder_packet_alloc();
  EXPECT_EQ(avdecoder_read_packet(o.ctx(), packet), 0);
  avdecoder_packet_free(packet);
}

TEST(AvdecoderSeek, TargetStaysInsideTheMedia) {
  // start and duration are in microseconds or AV_NOPTS_VALUE, ms is the asked position, and target
  // is the microsecond value the seek aims at.
  struct Row {
    int64_t start, duration;
    uint32_t ms;
    int64_t target;
  } rows[] = {
      {0, 2'000'000, 0, 1},
      {0, 2'000'000, 1000, 1'000'000},
      {0, 2'000'000, 2000, 1'999'999},
      {0, 2'000'000, 4'000'000, 1'999'999},  // ms x 1000 past 32 bits
      {500'000, 2'000'000, 100, 500'001},
      {500'000, 2'000'000, 3000, 2'499'999},
      {AV_NOPTS_VALUE, AV_NOPTS_VALUE, 7000, 7'000'000},
      {0, 0, 7000, 7'000'000},
  };
  // The rows fit ms × 1000 clamped between start + 1 and start + duration − 1. With start 500,000,
  // 100 ms gives 500,001 and 3000 ms gives 2,499,999. An unknown or zero duration leaves 7,000,000
  // unclamped.
  for (const Row& r : rows)
    EXPECT_EQ(avdecoder_seek_target_us(r.start, r.duration, r.ms), r.target)
        << r.start << " " << r.duration << " " << r.ms;
  // A null context is refused with -1.
  EXPECT_EQ(avdecoder_seek_ms(nullptr, 0), -1);
}

TEST(AvdecoderPacketTime, Vp8JumpsBecomeFiftyUnitsAfterThePrevious) {
  // Each step gives the packet's dts and pts in stream units and the time expected back from the
  // VP8 context and from the H.264 context.
  struct Step {
    int64_t dts, pts;
    int64_t vp8Ms, h264Ms;
  };
  // Both fixtures count video in milliseconds (Matroska / WebM) or are
  // scaled below; the steps are in stream units.
  const Step steps[] = {
      {0, 0, 0, 0},
      {40, 40, 40, 40},
      {20040, 20040, 90, 20040},  // a jump of 20,000
      {100, 100, 100, 100},
      {10100, 10100, 10100, 10100},           // exactly 10,000 later: kept
      {AV_NOPTS_VALUE, 10140, 10140, 10140},  // presentation time when no decoding time
      {AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0, 0},
  };
  Opened vp8(fixturePath(fx::kVp8VorbisWebm), -2, -2, -2);
  Opened h264(fixturePath(fx::kH264Ac3SubsMkv), -2, -2, -2);
  ASSERT_EQ(vp8.ret, 0);
  ASSERT_EQ(h264.ret, 0);
  // Both fixtures count video in milliseconds, so stream units and milliseconds coincide and the
  // expected values need no scaling.
  ASSERT_EQ(av_cmp_q(vp8.ctx()->video_time_base, AVRational{1, 1000}), 0);
  ASSERT_EQ(av_cmp_q(h264.ctx()->video_time_base, AVRational{1, 1000}), 0);
  DecoderPacket* packet = avdecoder_packet_alloc();
  // The steps must run in this order, because the VP8 result depends on the previous one. 20,040
  // after 40 is more than 10,000 ahead, so it becomes 40 + 50 = 90. Next, 100 follows 90 normally,
  // and 10,100, exactly 10,000 after 100, is kept.
  for (const Step& step : steps) {
    packet->pkt->dts = step.dts;
    packet->pkt->pts = step.pts;
    int64_t ms = -1;
    EXPECT_EQ(avdecoder_packet_time_ms(vp8.ctx(), packet, &ms, kAVDecoderVideo), step.vp8Ms) << step.dts;
    EXPECT_EQ(ms, step.vp8Ms);
    // The H.264 context returns every time unchanged, jumps included.
    EXPECT_EQ(avdecoder_packet_time_ms(h264.ctx(), packet, &ms, kAVDecoderVideo), step.h264Ms) << step.dts;
  }
  // Subtitle packets use their own time base; a kind without a stream is 0.
  packet->pkt->dts = 1234;
  int64_t ms = -1;
  EXPECT_EQ(avdecoder_packet_time_ms(vp8.ctx(), packet, &ms, kAVDecoderSubtitle), 0);
  // 90,000 comes back as 90,000, so this audio stream's time base is 1/1000. Even INT64_MAX / 2
  // passes unchanged, and an absent time gives 0.
  EXPECT_EQ(avdecoder_pts_to_ms(h264.ctx(), 90000, &ms, kAVDecoderAudio), 90000);
  EXPECT_EQ(avdecoder_pts_to_ms(h264.ctx(), AV_NOPTS_VALUE, &ms, kAVDecoderAudio), 0);
  EXPECT_EQ(avdecoder_pts_to_ms(h264.ctx(), INT64_MAX / 2, &ms, kAVDecoderAudio), INT64_MAX / 2);
  avdecoder_packet_free(packet);
}

// 16-bit PCM from the engine equals what the ffmpeg tool writes as s16le.
class AudioMatchesTool : public ::testing::TestWithParam<const char*> {};

TEST_P(AudioMatchesTool, DecodedPcmEqualsToolOutput) {
  const std::string path = fixturePath(GetParam());
  std::string reference;
  std::string err;
  // The tool decodes the first audio stream to raw s16le on stdout, the format the engine is
  // compared in.
  ASSERT_EQ(
      testsupport::Subprocess::run(
          {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-"}, &reference, &err),
      0)
      << err;
  // Video and subtitles are off, so only the audio decoder runs.
  Opened o(path, -1, -2, -1);
  ASSERT_EQ(o.ret, 0);
  ASSERT_EQ(o.vp().iHasAudio, 1);
  const std::string pcm = decode_all_audio(o.ctx());
  // The size is asserted first, and the byte compare goes through EXPECT_TRUE so that a mismatch
  // prints no huge strings.
  ASSERT_EQ(pcm.size(), reference.size());
  EXPECT_TRUE(pcm == reference);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AudioMatchesTool,
                         ::testing::Values(fx::kH264AacMp4, fx::kPcmU8Wav, fx::kPcmF64Wav, fx::kFlac32768,
                                           fx::kToneMp3),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in parameter
                           // names, so the other characters of the fixture path become
                           // underscores.
                           std::string name = info.param;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The audio packets of an input, every two MP3 frames in one packet.
std::vector<DecoderPacket*> two_frame_packets(TAVDecoderContext* ctx) {
  std::vector<DecoderPacket*> packets;
  DecoderPacket* read = avdecoder_packet_alloc();
  for (int n = 0; avdecoder_read_packet(ctx, read) >= 0;) {
    if (read->pkt->stream_index != ctx->audio_index) {
      av_packet_unref(read->pkt.get());
      continue;
    }
    // Even-numbered audio packets start a new output packet by reference, and odd ones are
    // appended to it; an odd total leaves the last packet with one frame.
    if (n++ % 2 == 0) {
      packets.push_back(avdecoder_packet_alloc());
      av_packet_ref(packets.back()->pkt.get(), read->pkt.get());
    } else {
      DecoderPacket* first = packets.back();
      AVPacket* merged = av_packet_alloc();
      // The merged packet holds both payloads back to back and takes its timing and flags from the
      // first, then replaces the first packet's AVPacket.
      av_new_packet(merged, first->pkt->size + read->pkt->size);
      std::memcpy(merged->data, first->pkt->data, first->pkt->size);
      std::memcpy(merged->data + first->pkt->size, read->pkt->data, read->pkt->size);
      av_packet_copy_props(merged, first->pkt.get());
      first->pkt.reset(merged);
    }
    av_packet_unref(read->pkt.get());
  }
  avdecoder_packet_free(read);
  // The caller frees each returned packet.
  return packets;
}

TEST(AvdecoderDecodeAudio, PacketOfSeveralFramesIsDecodedOverSeveralCalls) {
  // MP3 in AVI carries no gapless trimming, which would apply per packet.
  const std::string path = fixturePath(fx::kMpeg4Mp3Avi);
  std::string whole;
  {
    // The reference PCM comes from the packets as read, with video off.
    Opened o(path, -1, -2, -1);
    ASSERT_EQ(o.ret, 0);
    whole = decode_all_audio(o.ctx());
  }
  // Between audio calls the video worker skips to a key frame or closes
  // its decoder: neither may touch the audio packet in progress.
  const struct {
    const char* name;
    void (*video)(TAVDecoderContext*, yuv2rgb*);
  } rows[] = {
      {"audio alone", [](TAVDecoderContext*, yuv2rgb*) {}},
      {"next-picture export", [](TAVDecoderContext* c, yuv2rgb* y) { avdecoder_export_next_picture(c, y); }},
      {"video close", [](TAVDecoderContext* c, yuv2rgb*) { avdecoder_close_video(c); }},
  };
  for (const auto& row : rows) {
    Opened o(path, -2, -2, -1);
    ASSERT_EQ(o.ret, 0);
    ASSERT_EQ(o.vp().iHasVideo, 1);
    yuv2rgb yuv;
    std::string pcm;
    std::vector<uint8_t> out;
    int kept = 0;
    for (DecoderPacket* packet : two_frame_packets(o.ctx())) {
      for (int guard = 0; guard < 10; ++guard) {
        sample s;
        // Each call must either use the whole two-frame packet or keep it with usedbytes 0 while
        // still giving PCM.
        ASSERT_GE(avdecoder_decode_audio(o.ctx(), packet, &out, &s), 0) << row.name;
        pcm.append(reinterpret_cast<const char*>(out.data()), s.outsize);
        row.video(o.ctx(), &yuv);
        if (s.usedbytes == packet->pkt->size) break;
        ASSERT_EQ(s.usedbytes, 0) << row.name;
        ASSERT_GT(s.outsize, 0) << row.name;
        // kept counts the calls that kept the packet. More than 10 shows the several-call path
        // actually ran.
        ++kept;
      }
      avdecoder_packet_free(packet);
    }
    EXPECT_GT(kept, 10) << row.name;
    EXPECT_EQ(pcm.size(), whole.size()) << row.name;
    // The PCM must equal the reference byte for byte, whatever the video side did between calls.
    EXPECT_TRUE(pcm == whole) << row.name;
  }
}

TEST(AvdecoderDecodeAudio, OutputGrowsToAFrameOfAMillionSamples) {
  Opened o(fixturePath(fx::kPcmBigFramesMka), -1, -2, -1);
  ASSERT_EQ(o.ret, 0);
  // The output buffer starts at 4096 bytes, far smaller than one frame.
  std::vector<uint8_t> out(4096);
  DecoderPacket* packet = avdecoder_packet_alloc();
  std::vector<int32_t> sizes;
  while (avdecoder_read_packet(o.ctx(), packet) >= 0) {
    sample s;
    avdecoder_decode_audio(o.ctx(), packet, &out, &s);
    sizes.push_back(s.outsize);
    av_packet_unref(packet->pkt.get());
  }
  avdecoder_packet_free(packet);
  // The fixture gives two packets: one frame of 1,048,576 samples, then the rest of 24 s at 44,100
  // Hz, 1,058,400 − 1,048,576 = 9,824 samples.
  ASSERT_EQ(sizes.size(), 2u);
  // Four bytes per sample frame gives 4,194,304 bytes for the first packet.
  EXPECT_EQ(sizes[0], 1048576 * 4);
  EXPECT_EQ(sizes[1], (24 * 44100 - 1048576) * 4);
  // out started small, so the decode call itself must have enlarged it to hold the big frame.
  EXPECT_GE(out.size(), size_t{1048576 * 4});
}

// Frequency of a tone in mono 16-bit PCM from its zero crossings, over
// `from` to `to` seconds.
double tone_frequency(const std::string& pcm, int rate, double from, double to) {
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  // end is clamped to the samples present, so a window past the end of the PCM is cut short.
  const size_t end = std::min(pcm.size() / 2, size_t(to * rate));
  int crossings = 0;
  for (size_t i = size_t(from * rate) + 1; i < end; ++i)
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  return crossings / 2.0 / (to - from);
}

TEST(AvdecoderDecodeAudio, AFormatChangeMidwayKeepsTheOutputFormat) {
  // 2 s of 22,050 Hz mono, then 2 s of 48,000 Hz stereo: the output stays
  // 22,050 Hz mono, so the whole is 4 s long and the tone keeps its pitch.
  Opened o(fixturePath(fx::kRateChangeTs), -1, -2, -1);
  ASSERT_EQ(o.ret, 0);
  ASSERT_EQ(o.vp().iSampleRate, 22050u);
  ASSERT_EQ(o.vp().iDecodeChannels, 1u);
  const std::string pcm = decode_all_audio(o.ctx());
  // Mono 16-bit output is two bytes per sample at 22,050 Hz.
  const double seconds = double(pcm.size()) / 2 / 22050;
  // Each part carries its encoder's 1024 priming samples.
  EXPECT_NEAR(seconds, 4.0, 0.15);
  // The windows 0.2–1.8 s and 2.3–3.8 s keep clear of the start, the switch at 2 s and the end.
  // Data converted at the wrong rate after the switch would shift the second part's pitch.
  EXPECT_NEAR(tone_frequency(pcm, 22050, 0.2, 1.8), 440.0, 5.0) << "first part";
  EXPECT_NEAR(tone_frequency(pcm, 22050, 2.3, 3.8), 440.0, 5.0) << "second part";
}

TEST(AvdecoderDecodeAudio, SurroundChannelsKeepTheirSide) {
  struct Row {
    const char* fixture;
    // Tone per channel in the layout's order and the side it must land on
    // (0 left, 1 right, 2 both).
    std::vector<std::pair<double, int>> tones;
  } rows[] = {
      {fx::kAac50SideM4a, {{330, 0}, {440, 1}, {550, 2}, {660, 0}, {770, 1}}},
      {fx::kAc350SideMka, {{330, 0}, {440, 1}, {550, 2}, {660, 0}, {770, 1}}},
      {fx::kAacQuadM4a, {{330, 0}, {440, 1}, {550, 0}, {660, 1}}},
  };
  for (const Row& row : rows) {
    Opened o(fixturePath(row.fixture), -1, -2, -1);
    ASSERT_EQ(o.ret, 0) << row.fixture;
    const std::string pcm = decode_all_audio(o.ctx());
    // More than 40,000 bytes is over 10,000 stereo frames, enough for tone_power to separate the
    // tones.
    ASSERT_GT(pcm.size(), 40000u) << row.fixture;
    for (const auto& [freq, side] : row.tones) {
      // tone_power is given 48,000 Hz as the rate of the decoded PCM.
      const double left = tone_power(pcm, 0, freq, 48000);
      const double right = tone_power(pcm, 1, freq, 48000);
      if (side == 0) {
        // A side-0 tone must be more than 100 times stronger on the left, and a side-1 tone
        // likewise on the right.
        EXPECT_GT(left, 100 * right) << row.fixture << " " << freq;
      } else if (side == 1) {
        EXPECT_GT(right, 100 * left) << row.fixture << " " << freq;
      } else {
        // Side-2 tones must reach both channels with equal power, within 10%.
        EXPECT_NEAR(left / right, 1.0, 0.1) << row.fixture << " " << freq;
      }
    }
  }
}

// What a run of video decoding gave.
struct VideoRun {
  // pictures counts decoded pictures and bPictures those of type B, while checksum hashes a sample
  // of luma to tell picture content apart.
  int pictures = 0;
  int bPictures = 0;
  uint64_t checksum = 0;
};

VideoRun decode_video(const std::string& path, int threads, int decodebframe, int deblockenabled) {
  VideoRun run;
  // Audio and subtitles are off, and threads sets the decoder's thread count.
  Opened o(path, -2, -1, -1, threads);
  EXPECT_EQ(o.vp().iHasVideo, 1);
  // EXPECT rather than ASSERT is used because the helper returns a value; a missing video stream
  // gives an empty run.
  if (o.vp().iHasVideo != 1) return run;
  TAVDecoderContext* ctx = o.ctx();
  yuv2rgb yuv;
  auto count = [&] {
    run.pictures++;
    if (ctx->video_frame->pict_type == AV_PICTURE_TYPE_B) run.bPictures++;
    for (uint32_t y = 0; y < yuv.height; ++y)
      for (uint32_t x = 0; x < yuv.width; x += 7) run.checksum = run.checksum * 31 + yuv.ybuf[y * yuv.ylinesize + x];
  };
  DecoderPacket* packet = avdecoder_packet_alloc();
  while (avdecoder_read_packet(ctx, packet) >= 0) {
    if (packet->pkt->stream_index == ctx->video_index) {
      // The switches are set on every packet: decodebframe 0 asks to skip B pictures, and
      // deblockenabled 0 to skip deblocking.
      packet->decodebframe = decodebframe;
      packet->deblockenabled = deblockenabled;
      avdecoder_decode_video(ctx, packet, &yuv);
      if (yuv.got_yuvframe) count();
    }
    av_packet_unref(packet->pkt.get());
  }
  avdecoder_packet_free(packet);
  // Whatever the decoder still holds comes out at the end of input.
  for (;;) {
    // A null packet drains the decoder, and the loop stops at the first call that gives no
    // picture.
    avdecoder_decode_video(ctx, nullptr, &yuv);
    if (!yuv.got_yuvframe) break;
    count();
  }
  return run;
}

TEST(AvdecoderDecodeVideo, DecodingSwitchesDropBPicturesAndDeblocking) {
  const std::string mpeg4 = fixturePath(fx::kMpeg4Mp3Avi);
  const std::string h264 = fixturePath(fx::kH264AacMp4);
  // Single-threaded full decodes are the baseline: 50 pictures, more than 10 of them B, so
  // dropping them can be measured.
  const VideoRun mpeg4Full = decode_video(mpeg4, 1, 1, 1);
  const VideoRun h264Full = decode_video(h264, 1, 1, 1);
  ASSERT_EQ(mpeg4Full.pictures, 50);
  ASSERT_EQ(h264Full.pictures, 50);
  ASSERT_GT(mpeg4Full.bPictures, 10);
  ASSERT_GT(h264Full.bPictures, 10);

  // MPEG-4 part 2: every B picture is skipped.
  const VideoRun mpeg4NoB = decode_video(mpeg4, 1, 0, 1);
  EXPECT_EQ(mpeg4NoB.pictures, mpeg4Full.pictures - mpeg4Full.bPictures);
  EXPECT_EQ(mpeg4NoB.bPictures, 0);
  // H.264: non-reference B pictures go, reference B pictures stay.
  const VideoRun h264NoB = decode_video(h264, 1, 0, 1);
  EXPECT_LT(h264NoB.pictures, h264Full.pictures);
  EXPECT_GT(h264NoB.bPictures, 0);
  EXPECT_LT(h264NoB.bPictures, h264Full.bPictures);
  // Frame threads decode every picture whatever the switch says.
  EXPECT_EQ(decode_video(mpeg4, 4, 0, 1).pictures, mpeg4Full.pictures);
  EXPECT_EQ(decode_video(h264, 4, 0, 1).pictures, h264Full.pictures);
  // Deblocking off changes H.264 pictures but not their number; threads or
  // not, the full decode is the same.
  const VideoRun h264NoDeblock = decode_video(h264, 1, 1, 0);
  EXPECT_EQ(h264NoDeblock.pictures, h264Full.pictures);
  EXPECT_NE(h264NoDeblock.checksum, h264Full.checksum);
  EXPECT_EQ(decode_video(h264, 4, 1, 1).checksum, h264Full.checksum);
}

TEST(AvdecoderExportNextPicture, HandsOverTheNewestHeldPictureAndFlushes) {
  Opened o(fixturePath(fx::kH264AacMp4), -2, -1, -1, 1);
  ASSERT_EQ(o.vp().iHasVideo, 1);
  TAVDecoderContext* ctx = o.ctx();
  yuv2rgb yuv;
  DecoderPacket* packet = avdecoder_packet_alloc();
  packet->decodebframe = packet->deblockenabled = 1;
  int64_t newest = -1;
  int shown = 0;
  int fed = 0;
  // Feeds the first 12 video packets and tracks the largest pts, the newest picture in
  // presentation order.
  while (fed < 12 && avdecoder_read_packet(ctx, packet) >= 0) {
    if (packet->pkt->stream_index == ctx->video_index) {
      newest = std::max(newest, packet->pkt->pts);
      avdecoder_decode_video(ctx, packet, &yuv);
      shown += yuv.got_yuvframe;
      ++fed;
    }
    av_packet_unref(packet->pkt.get());
  }
  ASSERT_LT(shown, fed);  // the decoder holds pictures back for reordering

  // Export drains what the decoder held, so the count it returns equals 12 fed minus those already
  // shown.
  const int drained = avdecoder_export_next_picture(ctx, &yuv);
  EXPECT_EQ(drained, fed - shown);
  EXPECT_EQ(yuv.got_future, 1);
  // The future picture's planes are those of ctx->video_frame, which now holds the newest pts.
  EXPECT_EQ(yuv.future_ybuf, ctx->video_frame->data[0]);
  EXPECT_NE(yuv.future_ubuf, nullptr);
  EXPECT_EQ(ctx->video_frame->pts, newest);

  // Flushed: nothing more comes out, and decoding starts afresh after a seek.
  EXPECT_EQ(avdecoder_export_next_picture(ctx, &yuv), 0);
  EXPECT_EQ(yuv.got_future, 0);
  ASSERT_GE(avdecoder_seek_ms(ctx, 0), 0);
  // After the seek, a first frame decodes again from pts 0, so the flush left the decoder usable.
  EXPECT_EQ(avdecoder_first_video_frame(ctx, &yuv), 0);
  EXPECT_EQ(yuv.got_yuvframe, 1);
  EXPECT_EQ(ctx->video_frame->pts, 0);
  avdecoder_packet_free(packet);
}

TEST(AvdecoderFirstVideoFrame, GivesThePictureWithItsPlanesAndSize) {
  // The 642 × 362 fixture has 321-wide chroma, and the linesizes may exceed the widths, hence GE.
  Opened o(fixturePath(fx::kOddSizeMp4), -2, -1, -1, 1);
  ASSERT_EQ(o.ret, 0);
  yuv2rgb yuv;
  ASSERT_EQ(avdecoder_first_video_frame(o.ctx(), &yuv), 0);
  EXPECT_EQ(yuv.got_yuvframe, 1);
  EXPECT_EQ(yuv.width, 642u);
  EXPECT_EQ(yuv.height, 362u);
  EXPECT_EQ(yuv.pix_fmt, AV_PIX_FMT_YUV420P);
  EXPECT_GE(yuv.ylinesize, 642);
  EXPECT_GE(yuv.uvlinesize, 321);
  EXPECT_NE(yuv.ybuf, nullptr);
  EXPECT_NE(yuv.vbuf, nullptr);
  EXPECT_GE(yuv.cur_pic_ts, 0);

  // The 10-bit fixture's pixel format is recorded in yuvtype at open and carried into the decoded
  // picture.
  Opened tenBit(fixturePath(fx::kH264TenBitMkv), -2, -1, -1, 1);
  ASSERT_EQ(tenBit.ret, 0);
  EXPECT_EQ(tenBit.vp().yuvtype, AV_PIX_FMT_YUV420P10LE);
  ASSERT_EQ(avdecoder_first_video_frame(tenBit.ctx(), &yuv), 0);
  EXPECT_EQ(yuv.pix_fmt, AV_PIX_FMT_YUV420P10LE);
}

TEST(AvdecoderReadPacket, SubtitlePacketsCarryTimesSizeAndCodec) {
  // Stream 2 is ASS with three events and stream 3 SubRip with two; starts are in milliseconds.
  struct Row {
    int want;
    AVCodecID codec;
    std::vector<int64_t> startsMs;
  } rows[] = {{2, AV_CODEC_ID_ASS, {205, 505, 1005}}, {3, AV_CODEC_ID_SUBRIP, {205, 1005}}};
  for (const Row& row : rows) {
    Opened o(fixturePath(fx::kH264Ac3SubsMkv), -2, -2, row.want);
    ASSERT_EQ(o.ret, 0);
    EXPECT_EQ(o.ctx()->subtitle_ctx->codec_id, row.codec);
    std::vector<int64_t> starts;
    DecoderPacket* packet = avdecoder_packet_alloc();
    while (avdecoder_read_packet(o.ctx(), packet) >= 0) {
      if (packet->pkt->stream_index == o.ctx()->subtitle_index) {
        int64_t ms = 0;
        // Subtitle pts are converted to milliseconds through the subtitle time base.
        avdecoder_pts_to_ms(o.ctx(), packet->pkt->pts, &ms, kAVDecoderSubtitle);
        starts.push_back(ms);
        EXPECT_GT(packet->pkt->size, 0);
        EXPECT_GT(packet->pkt->duration, 0);
        const std::string text(reinterpret_cast<const char*>(packet->pkt->data), packet->pkt->size);
        // No packet's text may contain the Dialogue: prefix, for ASS as for SubRip.
        EXPECT_EQ(text.find("Dialogue:"), std::string::npos);
      }
      av_packet_unref(packet->pkt.get());
    }
    avdecoder_packet_free(packet);
    EXPECT_EQ(starts, row.startsMs);
  }
}

}  // namespace
