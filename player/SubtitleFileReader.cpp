#include "player/SubtitleFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/UniqueFd.h"

std::optional<std::string> SubtitleFileReader::readAll(const std::string& path, std::string* reason) {
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  // Non-blocking so that opening a FIFO does not wait for a writer; the type
  // is checked on the open descriptor, not on the name.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return fail(std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(std::string("cannot stat: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (st.st_size < 2) return fail(st.st_size == 0 ? "empty" : "one byte long");
  if (static_cast<unsigned long long>(st.st_size) > maxSize)
    return fail("larger than " + std::to_string(maxSize) + " bytes");
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  // The file may shrink while it is read: what was there is kept.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  if (got < 2) return fail("shrank while read");
  return bytes;
}
