#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "player/VideoDisplayDelegate.h"

class VideoDisplayViewController;

// The stream page: the stream site in a web view. Site pages (addresses
// holding "aspx") load in the page; any other link is decoded into a
// stream record and played full screen on the page's own player screen.
// A bookmark button opens the stream favourites.
//
// The site's address is a setting (kStreamSiteKey, an http or https
// address; empty by default). Without one, or when a page fails to load,
// the page shows a message saying so instead of a blank view. A link whose
// escapes do not decode is refused with an alert, never played as a
// mangled address. Addresses are logged without their credentials.
// Main thread only.
class StreamWebViewController : public ui::ViewController,
                                public web::WebViewDelegate,
                                public VideoDisplayDelegate {
 public:
  using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;

  // The settings key holding the stream site's address ("http://host/").
  static constexpr const char* kStreamSiteKey = "StreamSite";
  // The start page on the site and its query: version text and app number.
  static constexpr const char* kStartPage = "wapstream.aspx";
  static constexpr const char* kVersionText = "1.70";
  static constexpr int kAppNumber = 0;

  StreamWebViewController();
  ~StreamWebViewController() override;

  // What the bookmark button pushes (the stream favourites screen).
  static void setFavouritesFactory(ScreenFactory factory);
  // The start page's address on the configured site; nullopt when no usable
  // site is set.
  static std::optional<std::string> startPageAddress();

  void viewDidLoad() override;
  bool prefersStatusBarHidden() override { return true; }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
  bool shouldAutorotate() override { return true; }
  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation) override {}

  bool webView_shouldStartLoadWithRequest_navigationType(web::WebView& view, const std::string& url,
                                                         web::NavigationType type) override;
  void webViewDidStartLoad(web::WebView& view) override;
  void webViewDidFinishLoad(web::WebView& view) override;
  void webView_didFailLoadWithError(web::WebView& view, const std::string& url, const std::string& error) override;

  void btnFavClick();
  void btnBackClick(ui::Control* sender);
  // Once, a second after the view loads: centres the loading indicator
  // across the view.
  void ViewLoadedCheck();
  // The page's player screen, made on first use.
  VideoDisplayViewController* videoDisplayViewController();
  void playEnded(bool eof) override;

  // Hosted as a page of the library screen: the host's bar stands in for
  // the page's own, and the page fills the content area it is given.
  ui::ViewController* parentDel() const { return parentDel_; }
  void setParentDel(ui::ViewController* parent);
  void adjustFrameSize(ui::Size size);

  int streamType() const { return streamType_; }
  web::WebView* webView() const { return webView_.get(); }
  ui::ActivityIndicatorView* loadingInd() const { return loadingInd_.get(); }
  ui::Button* btnBackOrigin() const { return btnBackOrigin_.get(); }
  ui::Button* btnFavOrigin() const { return btnFavOrigin_.get(); }
  ui::NavigationBar* customNavBar() const { return customNavBar_.get(); }

 private:
  void loadStartPage();
  void playStreamLink(const std::string& url);
  // Shows a message page in the page's look: a title, a line of help and
  // optionally a detail line and a link to try the start page again.
  void showMessage(const std::string& titleKey, const std::string& infoKey, const std::string& detail, bool retry);
  void makeButtons();
  void placeContent();

  std::shared_ptr<ui::NavigationBar> customNavBar_;
  std::shared_ptr<ui::NavigationItem> navItem_;
  std::shared_ptr<ui::BarButtonItem> btnBack_;
  std::shared_ptr<ui::Button> btnBackOrigin_;
  std::shared_ptr<ui::BarButtonItem> btnFav_;
  std::shared_ptr<ui::Button> btnFavOrigin_;
  std::shared_ptr<ui::View> contentView_;
  std::shared_ptr<web::WebView> webView_;
  std::shared_ptr<ui::ActivityIndicatorView> loadingInd_;
  std::shared_ptr<ui::Button> btnLink_;
  std::shared_ptr<VideoDisplayViewController> videoDisplayViewController_;
  std::shared_ptr<ui::ViewController> favController_;
  ui::ViewController* parentDel_ = nullptr;  // not retained
  int streamType_ = 0;
};
