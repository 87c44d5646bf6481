#pragma once

#include <optional>
#include <string>

// The user name and password of a protected share's file. The player
// carries them to the opener as an "Authorization: Basic ..." header line;
// the opener takes that line out and decides where, and in which form, the
// credential may go (see RedirectWalk).
class ShareCredential {
 public:
  std::string user;
  std::string password;

  // Takes every "Authorization:" line out of `headerLines` ("Name: value\r\n"
  // lines) and answers the credential of the first Basic one. Another
  // scheme's line is dropped too: no header may carry a credential past the
  // opener's checks.
  static std::optional<ShareCredential> takeFrom(std::string* headerLines);

  // "user:password@" with every byte but the unreserved ones escaped, for
  // the user part of an address (the demuxer's HTTP client unescapes it).
  std::string userInfo() const;
};
