/*
 * Browses a ContentDirectory synchronously. It POSTs a hand-built SOAP envelope through
 * HttpExchange to controlURL_ and reads the BrowseResponse fields back as strings. browseChildren
 * repeats Browse page by page on the calling thread, blocking on each reply until it arrives or
 * the timeout passes, and appends each page's DIDL-Lite objects to the caller's vector.
 */
#include "platform/upnp/ContentDirectory.h"

#include <charconv>

#include "platform/base/Logger.h"
#include "platform/upnp/DidlLite.h"
#include "platform/upnp/HttpExchange.h"
#include "platform/upnp/XmlDocument.h"

namespace upnp {

namespace {

constexpr base::Logger kLog("upnp/browse");
// Used both as the namespace of the Browse element and in the SOAPAction header, so the two always
// agree.
constexpr char kServiceType[] = "urn:schemas-upnp-org:service:ContentDirectory:1";
// Replies are limited to 8 MiB each.
constexpr size_t kMaxAnswer = 8 * 1024 * 1024;
constexpr int kMaxPages = 200;
constexpr size_t kMaxChildren = 50000;

// Replaces the five XML special characters with entities, so a<b&c becomes a&lt;b&amp;c; every
// other byte is copied as is.
std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The whole string must be a number; anything after the digits, or no number at all, gives -1.
long long numberOf(const std::string& text) {
  long long value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

}  // namespace

// Every argument is escaped before it goes between its tags, so an ObjectID containing markup
// characters stays text.
std::string ContentDirectory::browseEnvelope(const std::string& ObjectID, const std::string& BrowseFlag,
                                             const std::string& Filter, const std::string& StartingIndex,
                                             const std::string& RequestedCount, const std::string& SortCriteria) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
             "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
             "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
             "<u:Browse xmlns:u=\"") +
         kServiceType + "\"><ObjectID>" + escaped(ObjectID) + "</ObjectID><BrowseFlag>" + escaped(BrowseFlag) +
         "</BrowseFlag><Filter>" + escaped(Filter) + "</Filter><StartingIndex>" + escaped(StartingIndex) +
         "</StartingIndex><RequestedCount>" + escaped(RequestedCount) + "</RequestedCount><SortCriteria>" +
         escaped(SortCriteria) + "</SortCriteria></u:Browse></s:Body></s:Envelope>\r\n";
}

// ok is set only for an Envelope root with a Body holding a BrowseResponse, so a SOAP fault yields
// ok false; the field strings are taken as they are, without checking.
ContentDirectory::BrowseResult ContentDirectory::parseBrowseResponse(const std::string& body) {
  BrowseResult result;
  XmlDoc doc = parseXml(body);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!root || localName(root) != "Envelope") return result;
  const xmlNode* response = childElement(childElement(root, "Body"), "BrowseResponse");
  if (!response) return result;
  result.ok = true;
  result.Result = childText(response, "Result");
  result.NumberReturned = childText(response, "NumberReturned");
  result.TotalMatches = childText(response, "TotalMatches");
  result.UpdateID = childText(response, "UpdateID");
  return result;
}

// Blocks until the reply or the timeout. A transport or HTTP failure is logged and returns the
// same default result that a non-Browse answer gives.
ContentDirectory::BrowseResult ContentDirectory::Browse(const std::string& ObjectID, const std::string& BrowseFlag,
                                                        const std::string& Filter, const std::string& StartingIndex,
                                                        const std::string& RequestedCount,
                                                        const std::string& SortCriteria) const {
  HttpExchange request;
  request.url = controlURL_;
  request.method = "POST";
  request.body = browseEnvelope(ObjectID, BrowseFlag, Filter, StartingIndex, RequestedCount, SortCriteria);
  request.headers = {"Content-Type: text/xml; charset=\"utf-8\"",
                     std::string("SOAPAction: \"") + kServiceType + "#Browse\"", "Expect:"};
  request.timeout = timeout_;
  request.maxBytes = kMaxAnswer;
  const HttpExchange::Reply reply = request.perform();
  if (!reply.ok()) {
    kLog.info("Browse of %s failed: %s (HTTP %ld)", ObjectID.c_str(), reply.error.c_str(), reply.status);
    return BrowseResult();
  }
  return parseBrowseResponse(reply.body);
}

// Appends to children without clearing it, and the cap counts children that were already there.
// The result is false only when the first page fails; a later failure keeps what was appended and
// returns true.
bool ContentDirectory::browseChildren(const std::string& ObjectID, const std::string& SortCriteria,
                                      std::vector<std::shared_ptr<MediaObject>>& children) const {
  long long start = 0;
  // The page and child caps end the loop with true; because a whole page is appended at once,
  // children can end up past 50000.
  for (int page = 0; page < kMaxPages && children.size() < kMaxChildren; ++page) {
    const BrowseResult result = Browse(ObjectID, "BrowseDirectChildren", "*", std::to_string(start), "0", SortCriteria);
    if (!result.ok) return page > 0;
    const size_t before = children.size();
    // The parse result is not checked; whatever objects it appends are counted.
    DidlLite::parse(result.Result, false, children);
    long long returned = numberOf(result.NumberReturned);
    // With NumberReturned unreadable, the number of objects this page appended stands in for it.
    if (returned < 0) returned = static_cast<long long>(children.size() - before);
    const long long total = numberOf(result.TotalMatches);
    // A server that caps its answers tells the whole count in TotalMatches.
    if (returned <= 0 || total <= 0) break;
    start += returned;
    if (start >= total) break;
  }
  return true;
}

}  // namespace upnp
