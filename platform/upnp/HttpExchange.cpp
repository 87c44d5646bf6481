/*
 * Runs one HttpExchange through libcurl's easy interface. collect gathers the body into the Reply
 * under maxBytes, and collectHeader gathers response headers into a map keyed by lower-cased name.
 * The curl handle and header list are freed on every return. After the transfer, an overflow takes
 * precedence over libcurl's own error text. Any error leaves the body empty, while status and
 * headers stay as received.
 */
#include "platform/upnp/HttpExchange.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace upnp {

namespace {

struct Sink {
  std::string* body;
  size_t limit;
  bool overflow = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  // The running total is checked: with the default 1,048,576-byte cap, 1,048,000 bytes held plus a
  // 1,000-byte chunk stops the transfer.
  if (sink->body->size() + bytes > sink->limit) {
    sink->overflow = true;
    return 0;  // makes libcurl stop with a write error
  }
  sink->body->append(data, bytes);
  return bytes;
}

size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::map<std::string, std::string>*>(user);
  const std::string line(data, size * count);
  const auto colon = line.find(':');
  // At most 64 distinct names are kept. Lines without a colon (status line, blank line) are
  // skipped but still reported as consumed, so libcurl carries on.
  if (colon != std::string::npos && headers->size() < 64) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto begin = line.find_first_not_of(" \t", colon + 1);
    const auto end = line.find_last_not_of(" \t\r\n");
    (*headers)[name] = begin == std::string::npos || end < begin ? std::string() : line.substr(begin, end - begin + 1);
  }
  return size * count;
}

struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

HttpExchange::Reply HttpExchange::perform() const {
  Reply reply;
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) {
    reply.error = "no HTTP client";
    return reply;
  }
  std::unique_ptr<curl_slist, SlistFree> list;
  // Each append takes over the list and hands back its new head.
  for (const auto& header : headers) list.reset(curl_slist_append(list.release(), header.c_str()));
  Sink sink{&reply.body, maxBytes};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The device is reached directly, whatever proxy the environment names.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.headers);
  if (list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  if (method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  } else if (method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  const CURLcode code = curl_easy_perform(c);
  // Read even after a failure; it stays 0 when no response arrived.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  if (sink.overflow)
    reply.error = "answer larger than " + std::to_string(maxBytes) + " bytes";
  else if (code != CURLE_OK)
    reply.error = curl_easy_strerror(code);
  if (!reply.error.empty()) reply.body.clear();
  return reply;
}

}  // namespace upnp
