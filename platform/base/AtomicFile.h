#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Replaces the file at path with bytes so that a reader, or the file after a
// crash, shows either the old contents or the new ones, never a mix. The file
// gets exactly mode, whatever the umask. The new contents are first written
// to a temporary file in the same folder, flushed to disk and renamed over
// path; on failure the temporary file is removed, path is left as it was and
// error (when given) says what went wrong, without repeating path.
bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode, std::string* error = nullptr);

// The whole contents of a regular file; nullopt and the reason in error
// (without the path) when it cannot be read or is larger than maxSize. A
// FIFO or device is refused without waiting for a writer.
std::optional<std::string> readWholeFile(const std::string& path, std::string* error = nullptr,
                                         std::uint64_t maxSize = UINT64_MAX);

}  // namespace base
