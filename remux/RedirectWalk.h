#pragma once

#include <cstdint>
#include <string>

#include "remux/InputOpener.h"
#include "remux/ShareCredential.h"

// Where an http(s) address that needs a credential really leads, found
// before the demuxer opens it, because the demuxer's HTTP client would send
// the credential along every redirect, to any host. The redirects are
// followed one request (HEAD) at a time; the credential goes only to the
// first address's origin (scheme, host and port), and only once the server
// asked for it, in the scheme it asked for (Digest when offered). The walk
// stops at the first address on another origin: that one is opened without
// the credential.
class RedirectWalk {
 public:
  static constexpr int kMaxRedirects = 8;

  struct Result {
    std::string url;          // where the redirects on the origin end
    bool onOrigin = true;     // `url` is on the first address's origin
    bool basicAsked = false;  // there the server asked for Basic, and not Digest
  };

  // 0 with `result` filled, or a negative AVERROR with `why` filled: a
  // redirect to a scheme other than http or https, too many redirects, or
  // the interrupt. A request that fails otherwise ends the walk where it
  // is: the demuxer's own open then reports the failure.
  static int walk(const std::string& url, const ShareCredential& credential, const InputOpener::Interrupt& interrupt,
                  Result* result, std::string* why);

  // Whether both addresses have the same scheme, host and port (the
  // scheme's own when none is given). False when either cannot be parsed.
  static bool sameOrigin(const std::string& a, const std::string& b);
};
