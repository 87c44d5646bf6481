#pragma once

#include "platform/share/ShareContent.h"
#include "platform/share/ShareService.h"

namespace share {

// Posts content to a service's endpoint, blocking (a share's own thread).
// The credentials travel only over HTTPS with the peer verified; plain
// HTTP is accepted for the loopback host alone (a local relay, tests).
class ShareSender {
 public:
  static constexpr long kTimeoutSeconds = 30;
  static constexpr long kConnectTimeoutSeconds = 10;
  // Local refusals, before anything is sent.
  static constexpr int kNoCredentials = -1;
  static constexpr int kBadEndpoint = -2;
  static constexpr int kNetworkError = -3;

  struct Result {
    ResponseState state = ResponseState::Fail;
    ShareError error;
  };
  static Result send(const ShareService& service, const ShareContent& content);
  // Why `endpoint` may not carry credentials; empty when it may.
  static std::string endpointProblem(const std::string& endpoint);
};

}  // namespace share
