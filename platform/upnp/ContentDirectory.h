#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/upnp/MediaObject.h"

namespace upnp {

// The ContentDirectory:1 service of a media server: blocking SOAP calls
// with a time-out of their own. Safe on any thread.
class ContentDirectory {
 public:
  struct BrowseResult {
    bool ok = false;     // on failure the texts stay empty
    std::string Result;  // the DIDL-Lite document, unescaped
    std::string NumberReturned;
    std::string TotalMatches;
    std::string UpdateID;
  };

  explicit ContentDirectory(std::string controlURL, std::chrono::milliseconds timeout = std::chrono::seconds(10))
      : controlURL_(std::move(controlURL)), timeout_(timeout) {}

  BrowseResult Browse(const std::string& ObjectID, const std::string& BrowseFlag, const std::string& Filter,
                      const std::string& StartingIndex, const std::string& RequestedCount,
                      const std::string& SortCriteria) const;

  // Every child of a container, page after page until TotalMatches are in
  // (or a page comes back empty, or a bound on pages is reached). False
  // when the first page fails; `children` then holds nothing new.
  bool browseChildren(const std::string& ObjectID, const std::string& SortCriteria,
                      std::vector<std::shared_ptr<MediaObject>>& children) const;

  // The SOAP body of a Browse call, every argument escaped.
  static std::string browseEnvelope(const std::string& ObjectID, const std::string& BrowseFlag,
                                    const std::string& Filter, const std::string& StartingIndex,
                                    const std::string& RequestedCount, const std::string& SortCriteria);
  static BrowseResult parseBrowseResponse(const std::string& body);

 private:
  std::string controlURL_;
  std::chrono::milliseconds timeout_;
};

}  // namespace upnp
