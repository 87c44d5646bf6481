#include "remux/InputOpener.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/Fifo.h"
#include "tests/support/Fixtures.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;

namespace {

std::string option(AVDictionary* options, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(options, key, nullptr, 0);
  return e ? e->value : "";
}

int openDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Removes the before-open hook however the test ends.
struct BeforeLocalOpen {
  explicit BeforeLocalOpen(std::function<void(const char*)> hook) { InputOpener::setBeforeLocalOpen(std::move(hook)); }
  ~BeforeLocalOpen() { InputOpener::setBeforeLocalOpen(nullptr); }
};

}  // namespace

TEST(InputOpener, ConfinesEachInputToItsProtocolsAndChecksPeers) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("movie.mkv"), "x");
  testsupport::Fifo fifo(dir.file("fifo.mkv"));
  ASSERT_TRUE(fifo.created());
  struct Row {
    std::string path;
    int result;  // 0, or the AVERROR expected
    std::string url, whitelist, tlsVerify, caFile;
  };
  const std::string ca = InputOpener::kSystemCaFile;
  const std::string net = "http,https,tls,tcp,udp,rtp,rtsp,rtmp,rtmps,hls,crypto,mmsh,mmst";
  const Row rows[] = {
      {dir.file("movie.mkv"), 0, "file:" + dir.file("movie.mkv"), "file", "", ""},
      {"concat:" + dir.file("movie.mkv"), AVERROR(ENOENT), "", "", "", ""},  // a file name, and none exists
      {fifo.path(), AVERROR(EINVAL), "", "", "", ""},
      {dir.path(), AVERROR(EINVAL), "", "", "", ""},
      {"https://127.0.0.1:1/a.mkv", 0, "https://127.0.0.1:1/a.mkv", net, "1", ca},
      {"HTTP://127.0.0.1:1/a.mkv", 0, "HTTP://127.0.0.1:1/a.mkv", net, "1", ca},
      {"file://" + dir.file("movie.mkv"), AVERROR(EPROTONOSUPPORT), "", "", "", ""},
      {"ftp://127.0.0.1/a.mkv", AVERROR(EPROTONOSUPPORT), "", "", "", ""},
      {"", AVERROR(ENOENT), "", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    std::string url, why;
    AVDictionary* options = nullptr;
    EXPECT_EQ(InputOpener::prepare(row.path.c_str(), &url, &options, &why), row.result);
    EXPECT_EQ(url, row.url);
    EXPECT_EQ(option(options, "protocol_whitelist"), row.whitelist);
    EXPECT_EQ(option(options, "tls_verify"), row.tlsVerify);
    EXPECT_EQ(option(options, "ca_file"), row.caFile);
    if (!row.tlsVerify.empty()) {
      EXPECT_EQ(option(options, "rw_timeout"), std::to_string(InputOpener::readTimeoutUs()));
    }
    if (row.result < 0) {
      EXPECT_FALSE(why.empty());
    }
    av_dict_free(&options);
  }
  EXPECT_FALSE(fifo.wasOpened());
}

TEST(InputOpener, TheInterruptEndsAnOpenAtItsDeadlineOrAbort) {
  testsupport::SilentServer silent;
  std::atomic<int32_t> abort{0};
  const auto now = std::chrono::steady_clock::now();
  struct Row {
    const char* what;
    InputOpener::Interrupt interrupt;
    int32_t abort;
  };
  const Row rows[] = {
      {"deadline", {nullptr, now + 300ms}, 0},
      {"abort flag", {&abort, std::chrono::steady_clock::time_point::max()}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    abort = row.abort;
    AVFormatContext* ctx = nullptr;
    std::string why;
    // The read timeout would fail the open too, with another error.
    EXPECT_EQ(InputOpener::open(silent.url().c_str(), row.interrupt, &ctx, &why), AVERROR_EXIT);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_FALSE(why.empty());
  }
}

TEST(InputOpener, ALocalFileIsReadThroughTheDescriptorItChecked) {
  // The file passes any check by name, then may be swapped just before it is
  // opened for a pipe nobody writes to.
  struct Row {
    const char* what;
    bool toPipe;
    int result;
  };
  const Row rows[] = {
      {"kept", false, 0},
      {"swapped for a pipe", true, AVERROR(EINVAL)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testsupport::TempDir dir;
    const std::string path = dir.file("movie.mp4");
    std::filesystem::copy_file(testsupport::fixturePath(testsupport::fixtures::kH264AacMp4), path);
    std::unique_ptr<testsupport::Fifo> fifo;
    BeforeLocalOpen hook([&](const char* opened) {
      if (!row.toPipe) return;
      ::unlink(opened);
      fifo = std::make_unique<testsupport::Fifo>(opened, 3s);
    });
    const int before = openDescriptors();
    AVFormatContext* ctx = nullptr;
    std::string why;
    const InputOpener::Interrupt never;  // outlives the context, which calls it on every read
    EXPECT_EQ(InputOpener::open(path.c_str(), never, &ctx, &why), row.result) << why;
    if (row.toPipe) {
      ASSERT_TRUE(fifo && fifo->created());
      EXPECT_EQ(ctx, nullptr);
      EXPECT_EQ(why, "not a regular file");
      EXPECT_FALSE(fifo->wasOpened()) << "the open waited for a writer";
    } else {
      ASSERT_NE(ctx, nullptr);
      // The name still reaches the library, for probing and in the log.
      EXPECT_EQ(std::string(ctx->url), "file:" + path);
      EXPECT_STREQ(ctx->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2");
      EXPECT_GE(avformat_find_stream_info(ctx, nullptr), 0);
      EXPECT_EQ(ctx->nb_streams, 2u);
      EXPECT_GT(ctx->duration, 0);
    }
    InputOpener::close(&ctx);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(openDescriptors(), before) << "the descriptor is closed with the context";
  }
}
