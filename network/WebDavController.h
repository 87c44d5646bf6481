#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/net/WebDavRequest.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

class WebDavStartController;

// The WebDAV entry screen: server address, user name and password, and a
// connect button that lists the server's folder and pushes the listing.
// The user name and password go to the server through the WebDAV client's
// credential answer, never into an address or a log, and are kept in
// memory only. http and https addresses are used as typed (certificates
// checked); an address without a scheme gets "http://". The view comes
// from the layout "WebDavController". Main thread only.
class WebDavController : public ui::ViewController, public ui::TextFieldDelegate, public net::WebDavRequest::Delegate {
 public:
  WebDavController();
  ~WebDavController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void goBack(ui::Control* sender);
  bool textFieldShouldReturn(ui::TextField* field) override;
  void btnConnectClick(ui::Control* sender);

  // Lists the folder at `address`. The first listing after the screen
  // loaded waits for its end in nested turns of the main run loop; the
  // end comes also when the request fails.
  void testURL(const std::string& address);
  // url + "/" + name, then lists it.
  void fetchDirectoryPath(const std::string& name);
  std::string getFullPath(const std::string& name) const;
  void goToParentPath();

  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  bool waitingOnAuthentication() const { return waitingOnAuthentication_; }
  WebDavStartController* parentController() const { return parentController_; }
  void setParentController(WebDavStartController* host) { parentController_ = host; }
  // The address typed into the server field as it will be listed.
  static std::string addressForTypedServer(const std::string& typed);

  // End of a listing: pushes a WebFileController with its names.
  void requestDidFetchDirectoryListingAndTestAuthenticationDidFinish(net::WebDavRequest& request);
  void requestDidFinish(net::WebDavRequest& request) override;
  void requestDidFail(net::WebDavRequest& request, const std::string& error) override;
  std::optional<net::WebDavRequest::Credential> requestDidReceiveAuthenticationChallenge(
      net::WebDavRequest& request, int previousFailureCount) override;

  const std::shared_ptr<ui::TextField>& txtServer() const { return txtServer_; }
  const std::shared_ptr<ui::TextField>& txtUsername() const { return txtUsername_; }
  const std::shared_ptr<ui::TextField>& txtPassword() const { return txtPassword_; }
  const std::shared_ptr<ui::Button>& btnConnect() const { return btnConnect_; }
  const std::shared_ptr<ui::ActivityIndicatorView>& loading() const { return loading_; }

 private:
  void stopLoading();

  bool waitingOnAuthentication_ = false;
  std::string url_;
  std::shared_ptr<ui::Label> lbServer_, lbUsername_, lbPassword_;
  std::shared_ptr<ui::TextField> txtServer_, txtUsername_, txtPassword_;
  std::shared_ptr<ui::Button> btnConnect_;
  std::shared_ptr<ui::ActivityIndicatorView> loading_;
  std::shared_ptr<ui::ImageView> viewBg_;
  std::shared_ptr<ui::BarButtonItem> backBtn_;
  WebDavStartController* parentController_ = nullptr;  // not owned
  std::unique_ptr<net::WebDavRequest> request_;        // the listing in flight
  bool refused_ = false;                               // the last request's credential was refused
  // The credential given to the listing in flight, if it asked for one;
  // its files are played with it.
  std::optional<net::WebDavRequest::Credential> given_;
};
