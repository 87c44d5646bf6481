#include "remux/SegmentRemux.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>

#include "remux/InputOpener.h"
#include "tests/support/Fifo.h"
#include "tests/support/Fixtures.h"
#include "tests/support/SelfSignedHttpsServer.h"
#include "tests/support/SilentServer.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WebDavServer.h"

namespace fx = testsupport::fixtures;
using testsupport::Subprocess;
using namespace std::chrono_literals;

namespace {

struct Packet {
  long long pts = 0, dts = 0;
  std::string sizeAndFlags;  // "size,flags"
};

std::string probeText(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"ffprobe", "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  Subprocess::run(argv, &out);
  return out;
}

// The first video stream's packets in file order.
std::vector<Packet> videoPackets(const std::string& file) {
  std::istringstream lines(
      probeText({"-select_streams", "v:0", "-show_entries", "packet=pts,dts,size,flags", "-of", "csv=p=0", file}));
  std::vector<Packet> packets;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string pts, dts, size, flags;
    if (!std::getline(fields, pts, ',') || !std::getline(fields, dts, ',') || !std::getline(fields, size, ',') ||
        !std::getline(fields, flags, ','))
      continue;
    if (pts == "N/A") continue;
    // Matroska stores no decoding times; the first ones are unknown.
    const long long p = std::stoll(pts), d = dts == "N/A" ? p : std::stoll(dts);
    packets.push_back({p, d, size + "," + flags});
  }
  return packets;
}

// The segment worked out independently from the input's packet list: from
// the first key frame shown at or after the start, until the first packet
// decoded at or after the end. Times are in the stream's time base.
std::vector<Packet> expectedSegment(const std::string& file, int start, int duration) {
  const std::string base =
      probeText({"-select_streams", "v:0", "-show_entries", "stream=time_base", "-of", "csv=p=0", file});
  const long long den = std::stoll(base.substr(base.find('/') + 1));
  const double fileStart = std::stod(probeText({"-show_entries", "format=start_time", "-of", "csv=p=0", file}));
  const long long from = std::llround((fileStart + start) * den),
                  to = std::llround((fileStart + start + duration) * den);
  std::vector<Packet> segment;
  for (const Packet& p : videoPackets(file)) {
    if (segment.empty() && (p.sizeAndFlags.find('K') == std::string::npos || p.pts < from)) continue;
    if (p.dts >= to) break;
    segment.push_back(p);
  }
  return segment;
}

std::vector<std::string> sizes(const std::vector<Packet>& packets) {
  std::vector<std::string> out;
  for (const auto& p : packets) out.push_back(p.sizeAndFlags);
  return out;
}

// Key-frame flags in order. (MPEG-TS start codes become MP4 length fields,
// so sizes change across those containers; the packets and their order do not.)
std::string keyFlags(const std::vector<Packet>& packets) {
  std::string out;
  for (const auto& p : packets) out += p.sizeAndFlags.find('K') != std::string::npos ? 'K' : '.';
  return out;
}

}  // namespace

TEST(SegmentRemux, CopiesTheVideoFromTheKeyFrameAtOrAfterTheStartForTheDuration) {
  struct Row {
    const char* fixture;
    int start, duration;
    int64_t firstMs;
  };
  const Row rows[] = {
      {fx::kH264Ac3SubsMkv, 1, 1, 1005},  // the AC-3 delay shifts the whole file by 5 ms
      {fx::kLateStartTs, 1, 1, 3702400},  // times on the input: the file starts past 3701 s
      {fx::kLateStartTs, 0, 1, 3701400},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.fixture) + " from " + std::to_string(row.start));
    testsupport::TempDir dir;
    const std::string in = testsupport::fixturePath(row.fixture);
    const std::string out = dir.file("0.mp4");
    EXPECT_EQ(transcode_to_mp4(in.c_str(), out.c_str(), 0, 1, 0, 0, row.start, row.duration), row.firstMs);
    const auto expected = expectedSegment(in, row.start, row.duration);
    const auto copied = videoPackets(out);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(keyFlags(copied), keyFlags(expected));
    EXPECT_EQ(probeText({"-show_entries", "stream=codec_type", "-of", "csv=p=0", out}), "video\n") << "video only";
  }
}

// The sound played beside a segment starts at its first picture: the
// segment's own time must start there too, not at the start asked for,
// whatever the distance to the key frame.
TEST(SegmentRemux, TheSegmentsTimeStartsAtItsFirstPicture) {
  const std::string in = testsupport::fixturePath(fx::kLongH264AacMkv);  // key frames every 5 s
  for (const int start : {7, 10}) {
    SCOPED_TRACE("from " + std::to_string(start) + " s");
    testsupport::TempDir dir;
    const std::string out = dir.file("0.mp4");
    const int64_t firstMs = transcode_to_mp4(in.c_str(), out.c_str(), 0, 1, 0, 0, start, 10);
    EXPECT_NEAR(firstMs, 10128, 1) << "the key frame at 10 s (the file starts at 0.128 s)";
    const std::string firstPicture = probeText({"-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of",
                                                "csv=p=0", "-read_intervals", "%+#1", out});
    ASSERT_FALSE(firstPicture.empty());
    EXPECT_NEAR(std::stod(firstPicture), 0.0, 0.001) << "the first picture is shown at the segment's start";
  }
}

TEST(SegmentRemux, FromTheStartCopiesWhatTheFfmpegToolCopies) {
  testsupport::TempDir dir;
  const std::string in = testsupport::fixturePath(fx::kH264Ac3SubsMkv);
  const std::string ours = dir.file("0.mp4"), theirs = dir.file("ref.mp4");
  EXPECT_EQ(transcode_to_mp4(in.c_str(), ours.c_str(), 0, 1, 0, 0, 0, 1), 5);
  ASSERT_EQ(
      Subprocess::run({"ffmpeg", "-v", "error", "-i", in, "-vcodec", "copy", "-an", "-sn", "-t", "1", "-y", theirs}),
      0);
  const auto a = videoPackets(ours), b = videoPackets(theirs);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(sizes(a), sizes(b));
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    EXPECT_EQ(a[i].pts - a[0].pts, b[i].pts - b[0].pts) << "packet " << i;
  }
}

TEST(SegmentRemux, OverwritesTheSegmentAndFailsCleanly) {
  testsupport::TempDir dir;
  const std::string out = dir.file("0.mp4");
  const std::string in = testsupport::fixturePath(fx::kH264Ac3SubsMkv);
  testsupport::writeFile(out, "an older segment");
  ASSERT_GE(transcode_to_mp4(in.c_str(), out.c_str(), 0, 1, 0, 0, 0, 1), 0);
  EXPECT_GT(testsupport::readFile(out).size(), 10240u);
  EXPECT_NE(testsupport::readFile(out).substr(4, 4), "olde");

  const std::string kept = testsupport::readFile(out);
  EXPECT_EQ(transcode_to_mp4(dir.file("missing.mkv").c_str(), out.c_str(), 0, 1, 0, 0, 0, 1), -1);
  EXPECT_EQ(transcode_to_mp4(in.c_str(), out.c_str(), 0, 1, 0, 0, 30, 10), -1) << "nothing after the end";
  EXPECT_EQ(transcode_to_mp4(testsupport::fixturePath(fx::kToneMp3).c_str(), out.c_str(), 0, 1, 0, 0, 0, 1), -1)
      << "no video";
  EXPECT_EQ(testsupport::readFile(out), kept) << "a failed remux leaves the last segment alone";
  EXPECT_FALSE(std::ifstream(out + ".part").good());
}

TEST(SegmentRemux, GivesUpOnAServerThatNeverAnswers) {
  // The remux runs on the main thread: a stalled read must fail, not hold it.
  struct ReadTimeout {
    ReadTimeout() { InputOpener::setReadTimeoutUs(500'000); }
    ~ReadTimeout() { InputOpener::setReadTimeoutUs(InputOpener::kDefaultReadTimeoutUs); }
  } shortTimeout;
  testsupport::TempDir dir;
  std::optional<testsupport::SilentServer> silent(std::in_place);
  const std::string in = silent->url("/movie.mkv"), out = dir.file("0.mp4");
  auto remux =
      std::async(std::launch::async, [&] { return transcode_to_mp4(in.c_str(), out.c_str(), 0, 1, 0, 0, 0, 1); });
  // A generous bound, only so a remux that waits for ever ends the test:
  // closing the server then resets the connection it waits on.
  const bool returned = remux.wait_for(60s) == std::future_status::ready;
  silent.reset();
  EXPECT_TRUE(returned) << "the remux still waited for the silent server";
  EXPECT_EQ(remux.get(), -1);
  EXPECT_FALSE(std::ifstream(out).good());
}

TEST(SegmentRemux, RefusesAServerWithAnUntrustedCertificate) {
  const std::string fixture = testsupport::fixturePath(fx::kH264Ac3SubsMkv);
  testsupport::SelfSignedHttpsServer server(testsupport::fixtureDir());
  ASSERT_TRUE(server.started()) << server.error();
  const std::string url = server.url("/" + std::string(fx::kH264Ac3SubsMkv));

  // The server does serve the file to a client that skips the check.
  AVFormatContext* unchecked = nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "tls_verify", "0", 0);
  EXPECT_EQ(avformat_open_input(&unchecked, url.c_str(), nullptr, &options), 0);
  av_dict_free(&options);
  avformat_close_input(&unchecked);

  testsupport::TempDir dir;
  const std::string out = dir.file("0.mp4");
  EXPECT_EQ(transcode_to_mp4(url.c_str(), out.c_str(), 0, 1, 0, 0, 0, 1), -1);
  EXPECT_FALSE(std::ifstream(out).good());
}

TEST(SegmentRemux, ReadsAPasswordProtectedShareWithTheHeadersItIsGiven) {
  testsupport::WebDavServer server("Aladdin", "open sesame");
  if (!server.started()) GTEST_SKIP() << "nginx could not start: " << server.error();
  const std::string name = fx::kH264Ac3SubsMkv;
  std::ifstream from(testsupport::fixturePath(name.c_str()), std::ios::binary);
  std::ofstream(server.root() + "/" + name, std::ios::binary) << from.rdbuf();
  testsupport::TempDir dir;
  const std::string url = server.url("/" + name), out = dir.file("0.mp4");
  EXPECT_EQ(transcode_to_mp4(url.c_str(), out.c_str(), 0, 1, 0, 0, 0, 1), -1) << "refused without the credential";
  EXPECT_GE(transcode_to_mp4(url.c_str(), out.c_str(), 0, 1, 0, 0, 0, 1,
                             "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"),
            0);
  EXPECT_GT(testsupport::readFile(out).size(), 10240u);
  EXPECT_NE(server.accessLog().find("206 GET /" + name + "\n"), std::string::npos) << server.accessLog();
}

TEST(SegmentRemux, RefusesPipesWithoutOpeningThem) {
  testsupport::TempDir dir;
  testsupport::Fifo fifo(dir.file("fifo.mkv"));
  ASSERT_TRUE(fifo.created());
  ASSERT_EQ(symlink(fifo.path().c_str(), dir.file("link.mkv").c_str()), 0);
  const std::string out = dir.file("0.mp4");
  for (const std::string& in : {fifo.path(), dir.file("link.mkv")})
    EXPECT_EQ(transcode_to_mp4(in.c_str(), out.c_str(), 0, 1, 0, 0, 0, 1), -1) << in;
  EXPECT_FALSE(fifo.wasOpened()) << "the pipe was opened: the remux blocked until the test freed it";
}
