/*
 * Drives the WebDAV entry screen. The typed server address is normalised and listed through a
 * WebDavRequest whose delegate is this screen. Each finished listing is sorted and pushed as a
 * WebFileController, which calls back here to open subfolders or step back up. url_ is the shared
 * cursor: fetchDirectoryPath appends a name to it, goToParentPath trims it, and testURL lists
 * whatever it holds. A credential a listing asks for is taken from the user name and password
 * fields and passed on to that listing's files as an authorization header.
 */
#include "network/WebDavController.h"

#include <algorithm>
#include <cctype>

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "app/BackBarButton.h"
#include "network/WebDavStartController.h"
#include "network/WebFileController.h"
#include "platform/base/Bundle.h"
#include "platform/base/Logger.h"
#include "platform/base/Path.h"
#include "platform/base/RunLoop.h"
#include "platform/net/DavMultistatus.h"
#include "platform/net/HttpAuthorization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

namespace {

constexpr base::Logger kLog("network/webdav");

std::string localized(const char* key) { return base::Bundle::main().localizedString(key); }

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
           return std::tolower(static_cast<unsigned char>(t)) == p;
         });
}

// The folder's name for the bar: the address's last path element, or the host.
std::string folderTitle(const std::string& address) {
  std::string path = net::percentDecode(net::urlPath(address));
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") {
    const auto host = address.find("://") + 3;
    return address.substr(host, address.find('/', host) - host);
  }
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

WebDavController::WebDavController() {
  outlet("lbServer", lbServer_);
  outlet("lbUsername", lbUsername_);
  outlet("lbPassword", lbPassword_);
  outlet("txtServer", txtServer_);
  outlet("txtUsername", txtUsername_);
  outlet("txtPassword", txtPassword_);
  outlet("btnConnect", btnConnect_);
  outlet("loading", loading_);
  outlet("viewBg", viewBg_);
  action("btnConnectClick:", [this](ui::Control* s, ui::Event*) { btnConnectClick(s); });
}

WebDavController::~WebDavController() = default;

void WebDavController::viewDidLoad() {
  for (auto* field : {&txtServer_, &txtUsername_, &txtPassword_}) {
    if (!*field) continue;
    (*field)->setReturnKeyType(9);  // done
    (*field)->setDelegate(this);
  }
  // Only the first listing after loading waits in testURL; the end of any listing, finished or
  // failed, clears this flag.
  waitingOnAuthentication_ = true;
  if (loading_) loading_->setHidden(true);
  setTitle(localized("TxtWebDavTitle"));

  backBtn_ = makeBackBarButton(55, [this](ui::Control* s) { goBack(s); });
  navigationItem()->setLeftBarButtonItem(backBtn_);
  ui::ViewController::viewDidLoad();
}

void WebDavController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  AppHub* hub = AppConfig::getCurrentInstance();
  if (viewBg_ && hub && hub->appBg()) viewBg_->setImage(hub->appBg());
}

void WebDavController::goBack(ui::Control*) {
  if (parentController_) parentController_->returnToMenuView();
}

bool WebDavController::textFieldShouldReturn(ui::TextField* field) {
  field->resignFirstResponder();
  return true;
}

std::string WebDavController::addressForTypedServer(const std::string& typed) {
  const auto first = typed.find_first_not_of(" \t");
  std::string address =
      first == std::string::npos ? std::string() : typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
  if (!startsWithNoCase(address, "http://") && !startsWithNoCase(address, "https://")) address = "http://" + address;
  // A user name or password typed into the address never travels in it.
  const auto authority = address.find("://") + 3;
  const auto at = address.find('@', authority);
  if (at != std::string::npos && at < address.find('/', authority)) address.erase(authority, at + 1 - authority);
  return address;
}

void WebDavController::btnConnectClick(ui::Control*) {
  if (loading_) {
    loading_->setHidden(false);
    loading_->startAnimating();
  }
  url_ = addressForTypedServer(txtServer_ ? txtServer_->text() : std::string());
  testURL(url_);
}

std::string WebDavController::getFullPath(const std::string& name) const {
  if (!url_.empty() && url_.back() == '/') return url_ + name;
  return url_ + "/" + name;
}

void WebDavController::fetchDirectoryPath(const std::string& name) {
  url_ = getFullPath(name);
  testURL(url_);
}

void WebDavController::goToParentPath() {
  std::string trimmed = url_;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  // Never past the server's root ("http://host").
  if (slash != std::string::npos && slash > trimmed.find("://") + 2) url_ = trimmed.substr(0, slash);
}

void WebDavController::testURL(const std::string& address) {
  // Each listing starts with no refusal and no credential, so a listing that never asks for one
  // gets no authorization header.
  refused_ = false;
  given_.reset();
  request_ = std::make_unique<net::WebDavRequest>(net::escapedUrl(address), this);
  request_->fetchDirectoryListing();
  base::RunLoop* loop = base::RunLoop::main();
  // The request always ends, in success or failure, so the wait does too.
  while (waitingOnAuthentication_ && request_ && loop && loop->runOnce()) {
  }
}

std::optional<net::WebDavRequest::Credential> WebDavController::requestDidReceiveAuthenticationChallenge(
    net::WebDavRequest&, int previousFailureCount) {
  // A challenge after a failure means the typed credential was refused. The challenge is declined,
  // and refused_ chooses the refusal message if the request then fails.
  if (previousFailureCount > 0) {
    refused_ = true;
    stopLoading();
    return std::nullopt;
  }
  given_ = net::WebDavRequest::Credential{txtUsername_ ? txtUsername_->text() : std::string(),
                                          txtPassword_ ? txtPassword_->text() : std::string()};
  return given_;
}

void WebDavController::requestDidFinish(net::WebDavRequest& request) {
  requestDidFetchDirectoryListingAndTestAuthenticationDidFinish(request);
}

void WebDavController::requestDidFetchDirectoryListingAndTestAuthenticationDidFinish(net::WebDavRequest& request) {
  stopLoading();
  auto listing = std::make_shared<WebFileController>();
  listing->setParentDel(this);
  // Folders first, then files, each by name.
  std::vector<std::string> names = request.directoryListing();
  // Names ending in "/" are folders; for example {"b.mkv", "c/", "a.mp4", "a/"} sorts to {"a/",
  // "c/", "a.mp4", "b.mkv"}.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const bool fa = a.back() == '/', fb = b.back() == '/';
    return fa != fb ? fa : a < b;
  });
  listing->setFiles(std::move(names));
  listing->setCurPath(url_);
  // The server took this credential for the folder: its files need it too.
  if (given_) listing->setHttpHeaders(net::basicAuthorizationHeader(given_->user, given_->password));
  listing->setTitle(folderTitle(url_));
  for (const auto& name : listing->files()) kLog.debug("file: %s", name.c_str());
  // This is cleared before the push, so that testURL's nested wait ends with this listing.
  waitingOnAuthentication_ = false;
  if (auto* nav = navigationController()) nav->pushViewController_animated(listing, true);
}

void WebDavController::requestDidFail(net::WebDavRequest&, const std::string&) {
  stopLoading();
  waitingOnAuthentication_ = false;
  auto alert = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      localized("TxtWebDavTitle"), localized(refused_ ? "TxtWebDavRefused" : "TxtWebDavFailed"), nullptr,
      localized("BtnOK"), {});
  alert->show();
}

void WebDavController::stopLoading() {
  if (!loading_) return;
  loading_->stopAnimating();
  loading_->setHidden(true);
}
