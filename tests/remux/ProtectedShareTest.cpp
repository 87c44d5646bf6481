// Opening a file of a password-protected share (share_stub.py on loopback):
// the credential reaches only the share's own origin, only in the scheme its
// server asks for, also when the share redirects.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "remux/InputOpener.h"
#include "remux/RedirectWalk.h"
#include "remux/ShareCredential.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ShareStub.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;

namespace {

namespace fx = testsupport::fixtures;

// "viewer" and "s3cret: p@ss%", as the player carries them: characters an
// address's user part must escape.
constexpr char kUser[] = "viewer";
constexpr char kPassword[] = "s3cret: p@ss%";
constexpr char kAuthorizationLine[] = "Authorization: Basic dmlld2VyOnMzY3JldDogcEBzcyU=\r\n";

// The share with the fixture `file` in it.
std::unique_ptr<testsupport::ShareStub> shareWith(const std::string& file) {
  auto share = std::make_unique<testsupport::ShareStub>(kUser, kPassword);
  share->put(file, testsupport::readFile(testsupport::fixturePath(file)));
  return share;
}

bool hasPrefix(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// What the process writes to its standard error while the object lives
// (the media library's own messages go there).
class StandardErrorCapture {
 public:
  StandardErrorCapture() : saved_(::dup(STDERR_FILENO)) {
    std::fflush(stderr);
    const int fd = ::open(dir_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StandardErrorCapture() { restore(); }
  std::string text() {
    restore();
    return testsupport::readFile(dir_.file("stderr"));
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  testsupport::TempDir dir_;
  int saved_;
};

}  // namespace

TEST(ProtectedShare, TheCredentialGoesOnlyToTheSharesOriginInTheSchemeItsServerAsks) {
  const std::string file = fx::kMpeg4Mp3Avi;  // its index at the end: more than one request
  const auto share = shareWith(file);
  ASSERT_TRUE(share->started());
  struct Row {
    std::string path;
    std::string userInfo;               // in the address besides the credential given
    std::string reachedWithCredential;  // a request the share must have taken with it
    std::string reachedWithout;         // one the other servers must have taken without it
  };
  const Row rows[] = {
      {"/basic/" + file, "", "share GET /basic/" + file + " Basic", ""},
      {"/basic/" + file, "someone:else@", "share GET /basic/" + file + " Basic", ""},
      {"/digest/" + file, "", "share GET /digest/" + file + " Digest", ""},
      {"/basic/same/" + file, "", "share GET /basic/" + file + " Basic", ""},
      {"/basic/relative/" + file, "", "share GET /basic/" + file + " Basic", ""},
      {"/basic/host/" + file, "", "", "host GET /" + file + " -"},
      {"/basic/port/" + file, "", "", "port GET /" + file + " -"},
  };
  const InputOpener::Interrupt interrupt{nullptr, std::chrono::steady_clock::now() + 60s};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.userInfo + row.path);
    share->forget();
    AVFormatContext* ctx = nullptr;
    std::string why;
    std::string url = share->url(row.path);
    url.insert(url.find("://") + 3, row.userInfo);
    EXPECT_EQ(InputOpener::open(url.c_str(), interrupt, &ctx, &why, kAuthorizationLine), 0) << why;
    InputOpener::close(&ctx);
    const std::vector<std::string> requests = share->requests();
    std::string all;
    for (const std::string& line : requests) all += line + "\n";
    SCOPED_TRACE(all);
    for (const std::string& line : requests) {
      if (!hasPrefix(line, "share ")) {
        EXPECT_TRUE(line.ends_with(" -")) << "the credential left its origin";
      } else if (row.path.starts_with("/digest/")) {
        EXPECT_FALSE(line.ends_with(" Basic")) << "the password went in the clear";
      }
    }
    for (const std::string& wanted : {row.reachedWithCredential, row.reachedWithout}) {
      if (!wanted.empty()) {
        EXPECT_NE(std::find(requests.begin(), requests.end(), wanted), requests.end()) << wanted;
      }
    }
  }
}

// A playlist's entries are opened at addresses made from the playlist's, and
// the media library names each one in its messages.
TEST(ProtectedShare, APlaylistOnTheShareNeverShowsThePasswordInMessages) {
  const std::string segment = fx::kRateChangeTs;
  const auto share = shareWith(segment);
  ASSERT_TRUE(share->started());
  share->put("list.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\n" + segment +
                              "\n#EXTINF:4.0,\nmissing.ts\n#EXT-X-ENDLIST\n");
  const InputOpener::Interrupt interrupt{nullptr, std::chrono::steady_clock::now() + 60s};
  AVFormatContext* ctx = nullptr;
  std::string why;
  StandardErrorCapture messages;
  ASSERT_EQ(InputOpener::open(share->url("/basic/list.m3u8").c_str(), interrupt, &ctx, &why, kAuthorizationLine), 0)
      << why;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(ctx, packet) >= 0) av_packet_unref(packet);  // on to the missing entry
  av_packet_free(&packet);
  InputOpener::close(&ctx);
  const std::string text = messages.text();
  EXPECT_NE(text.find("/basic/" + segment), std::string::npos) << "the entries were named: " << text;
  EXPECT_EQ(text.find("p%40ss"), std::string::npos) << text;
  EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
  const auto requests = share->requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "share GET /basic/" + segment + " Basic"), requests.end());
}

TEST(ProtectedShare, AnOpenWithACredentialStillEndsByItsInterrupt) {
  testsupport::SilentServer silent;
  const auto start = std::chrono::steady_clock::now();
  AVFormatContext* ctx = nullptr;
  std::string why;
  EXPECT_EQ(InputOpener::open(silent.url().c_str(), {nullptr, start + 300ms}, &ctx, &why, kAuthorizationLine),
            AVERROR_EXIT);
  EXPECT_EQ(ctx, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "well before the read time-out";
}

TEST(ShareCredentialTest, TheBasicLineIsTakenOutAndNoOtherCredentialLineStays) {
  struct Row {
    std::string headers;
    bool found;
    std::string user, password, kept;
  };
  const Row rows[] = {
      {kAuthorizationLine, true, kUser, kPassword, ""},
      {"Cookie: a=b\r\nauthorization:   basic Zm9vOmJhcjpiYXo=\r\nRange: bytes=0-\r\n", true, "foo", "bar:baz",
       "Cookie: a=b\r\nRange: bytes=0-\r\n"},
      {"Authorization: Bearer abc\r\nCookie: a=b\r\n", false, "", "", "Cookie: a=b\r\n"},
      {"Authorization: Basic not*base64\r\n", false, "", "", ""},
      {"Authorization: Basic bm9jb2xvbg==\r\n", false, "", "", ""},  // "nocolon"
      {"X-Authorization-Note: 1\r\n", false, "", "", "X-Authorization-Note: 1\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.headers);
    std::string headers = row.headers;
    const auto credential = ShareCredential::takeFrom(&headers);
    ASSERT_EQ(credential.has_value(), row.found);
    if (credential) {
      EXPECT_EQ(credential->user, row.user);
      EXPECT_EQ(credential->password, row.password);
    }
    EXPECT_EQ(headers, row.kept);
  }
  EXPECT_EQ((ShareCredential{"a b", "p@ss:w%rd/~"}.userInfo()), "a%20b:p%40ss%3Aw%25rd%2F~@");
}

TEST(RedirectWalkTest, AnOriginIsSchemeHostAndPort) {
  struct Row {
    const char* a;
    const char* b;
    bool same;
  };
  const Row rows[] = {
      {"http://Share.local/a", "http://share.local:80/b?c", true},
      {"https://share.local/a", "https://share.local:443/b", true},
      {"http://share.local/a", "https://share.local/a", false},
      {"http://share.local/a", "http://share.local:8080/a", false},
      {"http://share.local/a", "http://other.local/a", false},
      {"http://127.0.0.1/a", "http://127.0.0.2/a", false},
      {"http://[::1]:81/a", "http://[::1]:81/b", true},
      {"http://share.local/a", "not an address", false},
  };
  for (const Row& row : rows) EXPECT_EQ(RedirectWalk::sameOrigin(row.a, row.b), row.same) << row.a << " " << row.b;
}
