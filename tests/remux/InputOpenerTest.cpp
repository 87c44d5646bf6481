#include "remux/InputOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/Fifo.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;

namespace {

std::string option(AVDictionary* options, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(options, key, nullptr, 0);
  return e ? e->value : "";
}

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
