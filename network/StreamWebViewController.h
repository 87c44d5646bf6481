#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "app/VideoDisplayDelegate.h"

// The stream page: the stream site in a web view. Site pages (addresses
// holding "aspx") load in the page; any other link is decoded into a
// stream record and played full screen on the page's own player screen.
// A bookmark button opens the stream favourites.
//
// The site's address is a setting (kStreamSiteKey, an http or https
// address; empty by default). Without one, or when the site fails to
// load, the page shows a form saying so that takes the address, checks it
// and keeps it under that key. A link whose
// escapes do not decode is refused with an alert, never played as a
// mangled address. Addresses are logged without their credentials.
// Main thread only.
class StreamWebViewController : public ui::ViewController, public web::WebViewDelegate, public VideoDisplayDelegate {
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
  // The player screen (a PlayerScreen) this page plays on, made on first
  // use; null when no player is registered.
  ui::ViewController* videoDisplayViewController();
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

  // The address form: a typed site address is checked, kept under
  // kStreamSiteKey and its start page loaded; a refused one leaves the
  // setting as it was and says why under the field. Answers whether it was
  // taken.
  bool submitSiteAddress(const std::string& typed);
  // The form while shown (null when the site's pages are shown).
  ui::View* siteForm() const { return siteForm_ && siteForm_->superview() ? siteForm_.get() : nullptr; }
  ui::TextField* siteField() const { return siteField_.get(); }
  ui::Label* siteError() const { return siteError_.get(); }
  ui::Label* siteTitle() const { return siteTitle_.get(); }
  ui::Button* btnOpenSite() const { return btnOpenSite_.get(); }

 private:
  void loadStartPage();
  void playStreamLink(const std::string& url);
  // Shows the address form over the content area with a title and, when
  // not empty, an error under the field; the web view is hidden meanwhile.
  void showSiteForm(const std::string& titleKey, const std::string& error);
  void hideSiteForm();
  void makeSiteForm();
  void placeSiteForm();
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
  std::shared_ptr<ui::View> siteForm_;
  std::shared_ptr<ui::Label> siteTitle_, siteInfo_, siteError_;
  std::shared_ptr<ui::TextField> siteField_;
  std::shared_ptr<ui::Button> btnOpenSite_;
  std::shared_ptr<ui::ViewController> videoDisplayViewController_;  // a PlayerScreen
  std::shared_ptr<ui::ViewController> favController_;
  ui::ViewController* parentDel_ = nullptr;  // not retained
  int streamType_ = 0;
};
