#include "platform/upnp/ReplyCap.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/base/Logger.h"

namespace upnp {

namespace {

constexpr base::Logger kLog("upnp/http");
constexpr size_t kMaxDescription = 256 * 1024;
constexpr size_t kMaxActionAnswer = 8 * 1024 * 1024;
constexpr guint kCountEveryMs = 5;
constexpr char kSocketKey[] = "petrel-reply-cap-socket";

constexpr size_t kCutKept = 256;

// The addresses whose answers were cut off, latest last.
std::deque<std::string>& cutAddresses() {
  static thread_local std::deque<std::string> addresses;
  return addresses;
}

std::string addressOf(SoupMessage* message) {
  char* text = g_uri_to_string(soup_message_get_uri(message));
  std::string address = text ? text : "";
  g_free(text);
  return address;
}

// Closes the message's connection: what is still to come is never read.
// What came before the cut may still reach the message's owner, as a
// whole answer when the server gave no length: its address is kept so
// that such a torso is known for what it is.
void cut(SoupMessage* message, goffset length, size_t cap) {
  char* uri = g_uri_to_string_partial(soup_message_get_uri(message), G_URI_HIDE_PASSWORD);
  kLog.info("%s: an answer past the %zu bytes read (%lld); cut off", uri, cap, static_cast<long long>(length));
  g_free(uri);
  auto& addresses = cutAddresses();
  addresses.push_back(addressOf(message));
  if (addresses.size() > kCutKept) addresses.pop_front();
  if (auto* socket = static_cast<GSocket*>(g_object_get_data(G_OBJECT(message), kSocketKey)))
    // Closed, not shut down: a shut-down socket still hands over what the
    // kernel holds for it. A closed GSocket fails every later read without
    // touching its descriptor again.
    g_socket_close(socket, nullptr);
}

// The answers without a length being read on this thread, each with a
// reference until its message finishes.
struct Counted {
  std::vector<SoupMessage*> messages;
  GSource* timer = nullptr;
};
Counted& counted() {
  static thread_local Counted list;
  return list;
}

gboolean countBodies(gpointer) {
  auto& list = counted();
  for (SoupMessage* message : list.messages) {
    const size_t cap = ReplyCap::capFor(soup_message_get_method(message));
    SoupMessageMetrics* metrics = soup_message_get_metrics(message);
    const guint64 read = metrics ? soup_message_metrics_get_response_body_bytes_received(metrics) : 0;
    if (read > cap && g_object_get_data(G_OBJECT(message), kSocketKey)) {
      cut(message, static_cast<goffset>(read), cap);
      g_object_set_data(G_OBJECT(message), kSocketKey, nullptr);
    }
  }
  if (!list.messages.empty()) return G_SOURCE_CONTINUE;
  g_source_unref(list.timer);
  list.timer = nullptr;
  return G_SOURCE_REMOVE;
}

void finished(SoupMessage* message, gpointer) {
  auto& list = counted();
  auto it = std::find(list.messages.begin(), list.messages.end(), message);
  if (it == list.messages.end()) return;
  list.messages.erase(it);
  g_object_unref(message);
}

void countAsItComes(SoupMessage* message) {
  auto& list = counted();
  list.messages.push_back(SOUP_MESSAGE(g_object_ref(message)));
  g_signal_connect(message, "finished", G_CALLBACK(&finished), nullptr);
  if (list.timer) return;
  list.timer = g_timeout_source_new(kCountEveryMs);
  g_source_set_callback(list.timer, &countBodies, nullptr, nullptr);
  g_source_attach(list.timer, g_main_context_get_thread_default());
}

void gotHeaders(SoupMessage* message, gpointer) {
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  const size_t cap = ReplyCap::capFor(soup_message_get_method(message));
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) {
    countAsItComes(message);
    return;
  }
  const goffset length = soup_message_headers_get_content_length(headers);
  if (length >= 0 && static_cast<size_t>(length) <= cap) return;
  cut(message, length, cap);
}

void networkEvent(SoupMessage* message, GSocketClientEvent event, GIOStream* connection, gpointer) {
  if (event != G_SOCKET_CLIENT_CONNECTED || !G_IS_SOCKET_CONNECTION(connection)) return;
  GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(connection));
  g_object_set_data_full(G_OBJECT(message), kSocketKey, g_object_ref(socket), g_object_unref);
}

void queued(SoupSession*, SoupMessage* message, gpointer) {
  // A device's addresses are checked to be on its own host; a redirect
  // would take the request elsewhere.
  soup_message_add_flags(message,
                         static_cast<SoupMessageFlags>(SOUP_MESSAGE_NO_REDIRECT | SOUP_MESSAGE_COLLECT_METRICS));
  // A connection of its own, so that cutting one answer cuts nothing else.
  soup_message_headers_replace(soup_message_get_request_headers(message), "Connection", "close");
  g_signal_connect(message, "network-event", G_CALLBACK(&networkEvent), nullptr);
  g_signal_connect(message, "got-headers", G_CALLBACK(&gotHeaders), nullptr);
}

}  // namespace

bool ReplyCap::wasCut(const std::string& address) {
  const auto& addresses = cutAddresses();
  return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

size_t ReplyCap::capFor(const char* method) {
  return method && std::strcmp(method, "POST") == 0 ? kMaxActionAnswer : kMaxDescription;
}

void ReplyCap::attach(SoupSession* session) {
  g_signal_connect(session, "request-queued", G_CALLBACK(&queued), nullptr);
}

}  // namespace upnp
