#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpTransfer.h"

namespace net {

class UrlSession;

// One WebDAV request: a folder listing by PROPFIND with Depth 1. The
// delegate is asked for a credential each time the server refuses the
// request; what it answers goes to libcurl's options, never into the
// address. Runs on its session's loop; the delegate is called there.
class WebDavRequest {
 public:
  struct Credential {
    std::string user;
    std::string password;
  };

  class Delegate {
   public:
    virtual ~Delegate() = default;
    // The listing has arrived (directoryListing()).
    virtual void requestDidFinish(WebDavRequest& request) = 0;
    // The request ended without a listing: no connection, a refused
    // certificate, a refused credential, an answer that is not a listing.
    virtual void requestDidFail(WebDavRequest& request, const std::string& error) = 0;
    // The server asks for a credential; previousFailureCount counts the
    // credentials it refused already. nullopt declines (the request fails).
    virtual std::optional<Credential> requestDidReceiveAuthenticationChallenge(WebDavRequest& request,
                                                                               int previousFailureCount) = 0;
  };

  // `url` is the folder's address, already escaped (escapedUrl()).
  WebDavRequest(std::string url, Delegate* delegate, UrlSession* session = nullptr);
  ~WebDavRequest();
  WebDavRequest(const WebDavRequest&) = delete;
  WebDavRequest& operator=(const WebDavRequest&) = delete;

  // Starts the listing (asynchronous).
  void fetchDirectoryListing();
  void cancel();

  const std::string& url() const { return url_; }
  // The folder's entry names (see directoryNames()); empty until finished.
  const std::vector<std::string>& directoryListing() const { return listing_; }
  long status() const { return status_; }

  // Tests trust their own authority with this; certificates are still checked.
  void setCaFile(std::string path) { caFile_ = std::move(path); }

 private:
  void send();
  void finished();
  void fail(const std::string& error);

  std::string url_;
  Delegate* delegate_;  // not owned
  UrlSession* session_;
  std::shared_ptr<HttpTransfer> transfer_;
  std::optional<Credential> credential_;
  int failures_ = 0;
  long status_ = 0;
  std::string body_;
  std::string caFile_;
  std::vector<std::string> listing_;
};

}  // namespace net
