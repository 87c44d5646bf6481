#pragma once

#include <ctime>
#include <string>

#include "platform/net/FtpFileSystem.h"

namespace net {

// The text forms of directory entries: LIST's "ls -l" lines, MLSD/MLST fact
// lines (RFC 3659) and MDTM times. Times are UTC.
class FtpListing {
 public:
  FtpListing() = delete;

  // "-rw-r--r-- 1 ftp ftp 1234 Mar 05 14:02 name" (or the year for entries
  // more than half a year from `now`).
  static std::string listLine(const FtpFileSystem::Entry& entry, time_t now);
  // "type=file;size=1234;modify=20260305140200;perm=adfrw; name".
  static std::string factsLine(const FtpFileSystem::Entry& entry, const std::string& name);
  // "YYYYMMDDHHMMSS".
  static std::string timeVal(time_t t);
};

}  // namespace net
