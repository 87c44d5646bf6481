/*
 * Turns one SSDP datagram into an SsdpMessage. parse checks the start line, collects headers under
 * lower-case trimmed names and sets the kind from NTS. It refuses any message whose USN does not
 * begin with a uuid: UDN. udn and maxAge read the collected headers, and search builds the
 * outgoing discovery request.
 */
#include "platform/upnp/SsdpMessage.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace upnp {

namespace {

// Trims spaces and tabs at the front, and carriage returns too at the back, so ' 60' ending in CR
// gives '60'; an all-blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string SsdpMessage::header(const std::string& lowerName) const {
  const auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::string SsdpMessage::udn() const {
  const std::string usn = header("usn");
  // With no '::' the whole USN is the UDN; an absent USN gives an empty one.
  return usn.substr(0, usn.find("::"));
}

int SsdpMessage::maxAge() const {
  const std::string cache = lower(header("cache-control"));
  const auto at = cache.find("max-age");
  if (at == std::string::npos) return 1800;
  auto eq = cache.find('=', at);
  if (eq == std::string::npos) return 1800;
  std::string_view digits = trimmed(std::string_view(cache).substr(eq + 1));
  int seconds = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // An unreadable value falls back to 1800, as does a number too large for int.
  if (error != std::errc() || end == digits.data()) return 1800;
  // 'max-age=5' gives 30 and 'max-age=100000' gives 86400.
  return std::clamp(seconds, 30, 86400);
}

std::optional<SsdpMessage> SsdpMessage::parse(std::string_view datagram) {
  SsdpMessage message;
  size_t pos = datagram.find('\n');
  const std::string startLine = lower(trimmed(datagram.substr(0, pos)));
  // Both tests run on the lower-cased line, so any case of NOTIFY or HTTP passes; a reply needs '
  // 200' anywhere after an HTTP/1.x prefix.
  const bool notify = startLine.rfind("notify * http/1.", 0) == 0;
  const bool reply = startLine.rfind("http/1.", 0) == 0 && startLine.find(" 200") != std::string::npos;
  if (!notify && !reply) return std::nullopt;
  while (pos != std::string_view::npos && pos + 1 < datagram.size()) {
    const size_t next = datagram.find('\n', pos + 1);
    const std::string_view line =
        datagram.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
    pos = next;
    const auto colon = line.find(':');
    // Lines without a colon, such as the blank one ending the headers, are skipped; emplace keeps
    // the first of repeated names.
    if (colon == std::string_view::npos) continue;
    message.headers.emplace(lower(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
  }
  if (notify) {
    const std::string nts = lower(message.header("nts"));
    if (nts == "ssdp:alive")
      message.kind = Kind::Alive;
    else if (nts == "ssdp:byebye")
      message.kind = Kind::ByeBye;
    else
      return std::nullopt;
  } else {
    message.kind = Kind::SearchReply;
  }
  // Checked last, for every kind: a message without a uuid: UDN, including one with no USN at all,
  // is refused.
  if (message.udn().rfind("uuid:", 0) != 0) return std::nullopt;
  return message;
}

std::string SsdpMessage::search(const std::string& userAgent) {
  return "M-SEARCH * HTTP/1.1\r\n"
         "HOST: 239.255.255.250:1900\r\n"
         "MAN: \"ssdp:discover\"\r\n"
         "MX: 3\r\n"
         "ST: ssdp:all\r\n"
         "USER-AGENT: " +
         userAgent + "\r\n\r\n";
}

}  // namespace upnp
