/*
 * Exercises writeFileAtomically and readWholeFile. The writer must give the exact requested mode
 * whatever the umask, replace old contents completely, and leave no temporary file behind on
 * success or on any failure. Failures are caused by a missing folder, a directory at the target
 * path, and a file-size limit that cuts a write short. The reader must return whole files,
 * including empty ones, and report missing files, directories, files over a size cap and FIFOs.
 */
#include "platform/base/AtomicFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "tests/platform/base/ScopedProcessState.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Lists a folder's entry names so the tests can show that no temporary file is left beside the
// target.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Masks with 07777, not 0777, so stray setuid, setgid or sticky bits would also break the
// comparison.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Caps the size of files this process may write, so that a write fails
// part-way even for root, whom permissions do not stop.
class ScopedFileSizeLimit {
 public:
  // Only the soft limit is lowered. SIGXFSZ is ignored because its default action ends the
  // process; ignored, an oversize write fails with EFBIG instead.
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of a signal
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  sighandler_t previousHandler_;
};

}  // namespace

// With umask 077, a file created with mode 0644 would end up 0600 if the mode went only through
// creation; the expected 0644 requires the exact mode to be set.
TEST(AtomicFile, GivesExactlyTheRequestedModeWhateverTheUmask) {
  testsupport::TempDir dir;
  const struct {
    mode_t mode;
    mode_t umask;
  } cases[] = {{0600, 0}, {0600, 077}, {0644, 077}, {0640, 022}, {0755, 0}};
  for (const auto& c : cases) {
    testsupport::ScopedUmask umask(c.umask);
    const std::string path = dir.file("mode-" + std::to_string(c.mode) + "-" + std::to_string(c.umask));
    std::string error;
    ASSERT_TRUE(base::writeFileAtomically(path, "x", c.mode, &error)) << error;
    EXPECT_EQ(modeOf(path), c.mode) << std::oct << "mode " << c.mode << " umask " << c.umask;
  }
}

TEST(AtomicFile, ReplacesTheOldContentsAndLeavesNoTemporaryFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("settings");
  testsupport::writeFile(path, "old contents that are longer than the new ones");
  // Nine bytes with an embedded NUL, shorter than the old contents: any leftover tail or cut at
  // the NUL would show in the comparison.
  const std::string fresh("new\0bytes", 9);
  ASSERT_TRUE(base::writeFileAtomically(path, fresh, 0600));
  EXPECT_EQ(testsupport::readFile(path), fresh);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"settings"});
}

TEST(AtomicFile, FailureIntoAMissingFolderCreatesNothing) {
  testsupport::TempDir dir;
  std::string error;
  EXPECT_FALSE(base::writeFileAtomically(dir.file("missing/settings"), "x", 0600, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(AtomicFile, FailureOverAFolderLeavesItAndNoTemporaryFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("taken");
  fs::create_directory(path);
  testsupport::writeFile(path + "/inside", "kept");
  std::string error;
  EXPECT_FALSE(base::writeFileAtomically(path, "x", 0600, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"taken"});
  EXPECT_EQ(testsupport::readFile(path + "/inside"), "kept");
}

// A 4096-byte limit against a 64 KiB write makes the write fail part-way; the limit's scope ends
// before the checks so that reading back is not affected.
TEST(AtomicFile, FailedWriteKeepsTheOldFileIntact) {
  testsupport::TempDir dir;
  const std::string path = dir.file("settings");
  testsupport::writeFile(path, "old");
  std::string error;
  {
    ScopedFileSizeLimit limit(4096);
    EXPECT_FALSE(base::writeFileAtomically(path, std::string(64 * 1024, 'n'), 0600, &error));
  }
  EXPECT_NE(error.find("write"), std::string::npos) << error;
  EXPECT_EQ(testsupport::readFile(path), "old");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"settings"});
}

TEST(AtomicFile, ReadsWholeFilesAndReportsWhatCannotBeRead) {
  testsupport::TempDir dir;
  std::string big(300 * 1024, '\0');
  // i*7 wraps through every byte value, so a read that drops, reorders or stops at a byte would be
  // seen.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  testsupport::writeFile(dir.file("big"), big);
  testsupport::writeFile(dir.file("empty"), "");
  EXPECT_EQ(base::readWholeFile(dir.file("big")), big);
  EXPECT_EQ(base::readWholeFile(dir.file("empty")), "");

  std::string error;
  EXPECT_EQ(base::readWholeFile(dir.file("missing"), &error), std::nullopt);
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_EQ(base::readWholeFile(dir.path(), &error), std::nullopt);
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
  // The last argument caps the size accepted: one byte under the file's size is refused as too
  // large, and exactly its size is accepted.
  EXPECT_EQ(base::readWholeFile(dir.file("big"), &error, big.size() - 1), std::nullopt);
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  EXPECT_EQ(base::readWholeFile(dir.file("big"), &error, big.size()), big);
  // A FIFO under a file's name is refused at once, not waited on.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(base::readWholeFile(dir.file("fifo"), &error), std::nullopt);
}
