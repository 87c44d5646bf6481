/*
 * Checks that UriPolicy admits only existing regular files inside its allowed folders, plus http
 * and https addresses. A temporary tree offers files inside and outside the folder, a traversal,
 * an outward link, a missing file, a pipe, a link to the pipe and a directory. Every refusal must
 * come with a reason.
 */
#include "platform/avplayer/UriPolicy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/Fifo.h"
#include "tests/support/TempDir.h"

TEST(UriPolicy, AllowsLibraryFilesAndWebAddressesOnly) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.file("Documents/sub"));
  std::filesystem::create_directories(dir.file("elsewhere"));
  testsupport::writeFile(dir.file("Documents/sub/a b.mp4"), "x");
  testsupport::writeFile(dir.file("elsewhere/secret.mp4"), "x");
  // The link sits inside Documents but points outside it, so the policy has to judge the resolved
  // target, not the name.
  ASSERT_EQ(symlink(dir.file("elsewhere/secret.mp4").c_str(), dir.file("Documents/link.mp4").c_str()), 0);
  testsupport::Fifo fifo(dir.file("Documents/fifo.mp4"));
  ASSERT_TRUE(fifo.created());
  ASSERT_EQ(symlink(fifo.path().c_str(), dir.file("Documents/fifolink.mp4").c_str()), 0);
  avplayer::UriPolicy policy({dir.file("Documents")});

  struct Row {
    std::string address;
    bool allowed;
  };
  const Row rows[] = {
      {dir.file("Documents/sub/a b.mp4"), true},
      {"file://" + dir.file("Documents/sub/a%20b.mp4"), true},
      {"http://127.0.0.1:8000/movie.mp4", true},
      {"HTTPS://example.invalid/movie.mp4", true},
      {dir.file("elsewhere/secret.mp4"), false},
      {dir.file("Documents/../elsewhere/secret.mp4"), false},
      {dir.file("Documents/link.mp4"), false},  // a link that leads out
      {dir.file("Documents/missing.mp4"), false},
      {dir.file("Documents/fifo.mp4"), false},  // a pipe: open() would block
      {dir.file("Documents/fifolink.mp4"), false},
      {"file://" + dir.file("Documents/fifo.mp4"), false},
      {dir.file("Documents/sub"), false},
      {"file:///etc/passwd", false},
      {"rtsp://127.0.0.1/stream", false},
      {"data:video/mp4;base64,AAAA", false},
      {"relative/path.mp4", false},
      {"", false},
  };
  for (const auto& row : rows) {
    std::string why;
    const std::string uri = policy.check(row.address, &why);
    // An empty returned string means refused.
    EXPECT_EQ(!uri.empty(), row.allowed) << row.address << " " << why;
    if (!row.allowed) {
      EXPECT_FALSE(why.empty()) << row.address;
    }
  }
  EXPECT_EQ(policy.check(dir.file("Documents/sub/a b.mp4")).rfind("file://", 0), 0u);
}
