#pragma once

#include <string>

namespace share {

// One service the sharing client offers, with its credentials and the
// address content is sent to. Credentials come from the user's settings;
// a service without them is still offered and fails with a clear error.
struct ShareService {
  std::string key;    // short name, also the settings' prefix ("weibo")
  std::string title;  // shown in the share sheet
  std::string appKey;
  std::string appSecret;
  std::string accessToken;  // the user's authorisation
  std::string endpoint;     // https address the content is posted to

  bool hasCredentials() const { return !appKey.empty() && !appSecret.empty() && !accessToken.empty(); }
};

}  // namespace share
