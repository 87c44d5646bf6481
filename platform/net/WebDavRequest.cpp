/*
 * Lists a WebDAV folder by sending a PROPFIND through a UrlSession transfer and collecting the
 * answer's body as it streams in. The transfer's callbacks lead to finished() or fail().
 * finished() answers a 401 with a new send() carrying the delegate's credential, and turns a 207
 * into listing_ through parseMultistatus() and directoryNames().
 */
#include "platform/net/WebDavRequest.h"

#include "platform/base/Logger.h"
#include "platform/net/DavMultistatus.h"
#include "platform/net/UrlSession.h"

namespace net {

namespace {

constexpr base::Logger kLog("net/webdav");

constexpr const char* kAllProp =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>\n";

}  // namespace

WebDavRequest::WebDavRequest(std::string url, Delegate* delegate, UrlSession* session)
    : url_(std::move(url)), delegate_(delegate), session_(session ? session : &UrlSession::forMainLoop()) {}

// The callbacks set in send() capture this, and the destructor cancels the transfer that holds
// them.
WebDavRequest::~WebDavRequest() { cancel(); }

void WebDavRequest::cancel() {
  if (transfer_) transfer_->cancel();
  transfer_.reset();
}

// Clearing the count and the credential makes every listing start its challenges afresh, so the
// first one again asks with previousFailureCount 0.
void WebDavRequest::fetchDirectoryListing() {
  failures_ = 0;
  credential_.reset();
  listing_.clear();
  send();
}

void WebDavRequest::send() {
  UrlRequest request;
  request.url = url_;
  request.method = "PROPFIND";
  request.headers = {"Depth: 1", "Content-Type: application/xml"};
  request.body = kAllProp;
  request.caFile = caFile_;
  if (credential_) {
    request.username = credential_->user;
    request.password = credential_->password;
  }
  body_.clear();
  HttpTransfer::Callbacks callbacks;
  // A new status drops any body that came before it, so only the latest response's body is parsed.
  callbacks.onResponse = [this](long status) {
    status_ = status;
    body_.clear();
  };
  callbacks.onData = [this](std::string_view bytes) { body_.append(bytes); };
  callbacks.onFinish = [this] { finished(); };
  callbacks.onFail = [this](const std::string& error) { fail(error); };
  transfer_ = session_->start(request, std::move(callbacks));
  // This failure reaches the delegate before fetchDirectoryListing() returns.
  if (!transfer_) fail("the request could not be started");
}

void WebDavRequest::finished() {
  if (status_ == 401) {
    // Each refusal is one challenge; the first comes before any credential.
    const int previous = credential_ ? ++failures_ : 0;
    credential_ = delegate_ ? delegate_->requestDidReceiveAuthenticationChallenge(*this, previous) : std::nullopt;
    // An empty user name counts as declining.
    if (credential_ && !credential_->user.empty()) {
      send();
      return;
    }
    fail("the server refused the credential");
    return;
  }
  if (status_ != 207) {
    fail("the server answered status " + std::to_string(status_));
    return;
  }
  auto entries = parseMultistatus(body_);
  if (!entries) {
    fail("the answer is not a folder listing");
    return;
  }
  listing_ = directoryNames(*entries, url_);
  if (delegate_) delegate_->requestDidFinish(*this);
}

void WebDavRequest::fail(const std::string& error) {
  kLog.warn("listing of %s failed: %s", redactedUrl(url_).c_str(), error.c_str());
  if (delegate_) delegate_->requestDidFail(*this, error);
}

}  // namespace net
