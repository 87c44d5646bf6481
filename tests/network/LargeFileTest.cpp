#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/network/WebServerFixture.h"

namespace {

using testsupport::readFile;

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

// A sparse file of size bytes with marker written at offset.
void makeSparse(const std::string& path, uint64_t size, uint64_t offset, const std::string& marker) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(marker.size()));
  ::close(fd);
}

// Peak resident memory of this process, in KiB.
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

class LargeFileTest : public testsupport::WebServerFixture {};

TEST_F(LargeFileTest, RangesPastFourGibibytesUse64BitOffsets) {
  const uint64_t size = 5 * kGiB, at = 4 * kGiB + kGiB / 2;
  makeSparse(doc("huge.mkv"), size, at, "MARK");
  const std::string first = std::to_string(at), last = std::to_string(at + 3), total = std::to_string(size);
  const auto one = curl({"-r", first + "-" + last, url("/files/huge.mkv")});
  EXPECT_EQ(one.status, 206);
  EXPECT_EQ(one.body, "MARK");
  EXPECT_EQ(one.header("Content-Range"), "bytes " + first + "-" + last + "/" + total);

  const auto multi = curl({"-r", "0-1," + first + "-" + last, url("/files/huge.mkv")});
  EXPECT_EQ(multi.status, 206);
  EXPECT_EQ(multi.header("Content-Length"), std::to_string(multi.body.size()));
  EXPECT_NE(multi.body.find("Content-Range: bytes " + first + "-" + last + "/" + total + "\r\n\r\nMARK\r\n--"),
            std::string::npos);
}

// Uploads a 3 GiB (sparse) file: the body length is past 32 bits and the
// server must stream it without growing. About 3 GiB of disk and some tens
// of seconds: runs when PETREL_LARGE_TESTS=1 (ctest -L large).
TEST_F(LargeFileTest, ThreeGibibyteUploadStreamsInFlatMemory) {
  if (!std::getenv("PETREL_LARGE_TESTS")) GTEST_SKIP() << "set PETREL_LARGE_TESTS=1 to upload 3 GiB";
  const std::string source = tmp.file("three.bin");
  makeSparse(source, 3 * kGiB, 3 * kGiB - 4, "TAIL");
  const long before = peakResidentKiB();
  const auto r = curl({"-F", "newfile=@" + source + ";filename=three.bin", url("/files")});
  EXPECT_EQ(r.status, 302);
  EXPECT_TRUE(sameFile(doc("three.bin"), source));
  EXPECT_EQ(progress.back(), "1.000000");
  EXPECT_LT(peakResidentKiB() - before, 64 * 1024) << "resident memory grew with the upload";
  EXPECT_EQ(uploadsLeft(), 0u);
}

}  // namespace
