#include "platform/base/AtomicFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/base/UniqueFd.h"

namespace base {
namespace {

// Removes the temporary file unless the rename went through.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;

  void release() { path_.clear(); }

 private:
  std::string path_;
};

bool fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + strerror(errno);
  return false;
}

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Makes the rename itself durable. Some file systems cannot sync a folder;
// the new file is in place by then, so this is best effort.
void syncFolder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode, std::string* error) {
  const std::string folder = folderOf(path);
  // mkostemp opens with O_CREAT|O_EXCL, so an existing file is never reused.
  std::string temp = folder + "/." + path.substr(path.rfind('/') + 1) + ".XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return fail(error, "cannot create a temporary file in " + folder);
  TempFileGuard guard(temp);

  // Set the mode on the descriptor: exact whatever the umask, and before any
  // contents exist.
  if (::fchmod(fd.get(), mode) != 0) return fail(error, "cannot set the mode of the temporary file");
  if (!writeAll(fd.get(), bytes)) return fail(error, "cannot write the temporary file");
  if (::fsync(fd.get()) != 0) return fail(error, "cannot flush the temporary file");
  if (!fd.close()) return fail(error, "cannot close the temporary file");
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(error, "cannot rename the temporary file over it");
  guard.release();
  syncFolder(folder);
  return true;
}

std::optional<std::string> readWholeFile(const std::string& path, std::string* error, std::uint64_t maxSize) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    fail(error, "cannot open");
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    fail(error, "cannot inspect");
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    fail(error, "cannot read");
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
    errno = EFBIG;
    fail(error, "cannot read");
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(error, "cannot read");
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > maxSize) {  // grew while being read
      errno = EFBIG;
      fail(error, "cannot read");
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace base
