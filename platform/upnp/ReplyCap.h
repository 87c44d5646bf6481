#pragma once

#include <cstddef>
#include <string>

typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;

namespace upnp {

// Bounds what a device can make the control point read and where it can
// send it. Every message of a session is kept from following redirects
// and gets a connection of its own; an answer longer than the message's
// cap (a description or any other exchange: 256 KiB; an action's answer:
// 8 MiB) is cut off by closing that connection, so the message fails. An
// answer that announces its length is cut at its headers; one sent in
// chunks (or until the connection closes) is counted as it comes, checked
// every few milliseconds, so a little more than the cap may be read first.
// Runs on the thread of the session's main context.
class ReplyCap {
 public:
  static void attach(SoupSession* session);
  // Whether an answer from that address was cut off on this thread (of
  // the last few hundred cut): what its owner got of it is a torso.
  static bool wasCut(const std::string& address);
  // The cap for a message by its method.
  static size_t capFor(const char* method);
};

}  // namespace upnp
