#include "network/StreamWebViewController.h"

#include <chrono>

#include "app/AppSkin.h"
#include "app/BackBarButton.h"
#include "app/DataHelper.h"
#include "network/ResourceObject.h"
#include "network/StreamLink.h"
#include "platform/base/Bundle.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UrlText.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/NavigationController.h"
#include "player/VideoDisplayViewController.h"

namespace {

const base::Logger kLog("network/streampage");

// Keeps page scripts from opening the long-press menu or selecting text.
constexpr const char* kPageScript =
    "document.body.style.webkitTouchCallout='none'; document.body.style.KhtmlUserSelect='none'";

std::string L(const std::string& key) { return base::Bundle::main().localizedString(key); }

StreamWebViewController::ScreenFactory& favouritesFactory() {
  static StreamWebViewController::ScreenFactory factory;
  return factory;
}

std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The message page: the window background, a round badge with a
// broadcast glyph, the title and a calm line of help.
std::string messagePage(const std::string& title, const std::string& info, const std::string& detail,
                        const std::string& retryAddress) {
  std::string html = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
html,body{margin:0;height:100%;background:#1c1c1e;color:#fff;font-family:"DejaVu Sans","WenQuanYi Micro Hei",sans-serif;
-webkit-user-select:none}
.box{display:flex;flex-direction:column;align-items:center;justify-content:center;min-height:100%;
padding:0 32px;box-sizing:border-box;text-align:center}
.badge{width:88px;height:88px;border-radius:44px;background:#2c2c2e;border:1px solid #38383a;display:flex;
align-items:center;justify-content:center;margin-bottom:24px}
h1{font-size:17px;font-weight:bold;margin:0 0 8px}
p{font-size:13px;line-height:1.45;color:rgba(235,235,245,.6);margin:0;max-width:420px}
.detail{font-size:11px;color:rgba(235,235,245,.3);margin-top:14px;overflow-wrap:anywhere}
a.retry{display:inline-block;margin-top:28px;padding:11px 28px;border-radius:10px;background:#0a84ff;color:#fff;
font-size:15px;font-weight:bold;text-decoration:none}
</style></head><body><div class="box"><div class="badge">
<svg width="44" height="44" viewBox="0 0 24 24" fill="none" stroke="#0a84ff" stroke-width="2" stroke-linecap="round"
stroke-linejoin="round"><circle cx="12" cy="12" r="2"/><path d="M16.24 7.76a6 6 0 0 1 0 8.49"/>
<path d="M7.76 16.24a6 6 0 0 1 0-8.49"/><path d="M19.07 4.93a10 10 0 0 1 0 14.14"/>
<path d="M4.93 19.07a10 10 0 0 1 0-14.14"/></svg></div>)";
  html += "<h1>" + escapeHtml(title) + "</h1><p>" + escapeHtml(info) + "</p>";
  if (!detail.empty()) html += "<p class=\"detail\">" + escapeHtml(detail) + "</p>";
  if (!retryAddress.empty())
    html += "<a class=\"retry\" href=\"" + escapeHtml(retryAddress) + "\">" + escapeHtml(L("BtnTryAgain")) + "</a>";
  html += "</div></body></html>";
  return html;
}

}  // namespace

StreamWebViewController::StreamWebViewController() : ui::ViewController("StreamWebViewController") {
  registerAppSkinClasses();
  ui::LayoutLoader::registerClass("WebView", [] { return std::make_shared<web::WebView>(); });
  outlet("customNavBar", customNavBar_);
  outlet("navItem", navItem_);
  outlet("btnBack", btnBack_);
  outlet("contentView", contentView_);
  outlet("webView", webView_);
  outlet("btnLink", btnLink_);
}

StreamWebViewController::~StreamWebViewController() {
  if (webView_) webView_->setDelegate(nullptr);
  if (videoDisplayViewController_) videoDisplayViewController_->setVideoDelegate(nullptr);
}

void StreamWebViewController::setFavouritesFactory(ScreenFactory factory) { favouritesFactory() = std::move(factory); }

std::optional<std::string> StreamWebViewController::startPageAddress() {
  std::string site = DataHelper::userDefaults().stringForKey(kStreamSiteKey).value_or("");
  const bool web = site.rfind("http://", 0) == 0 || site.rfind("https://", 0) == 0;
  if (!web || site.find_first_of(" \t\r\n?#") != std::string::npos) return std::nullopt;
  if (site.back() != '/') site += '/';
  return site + kStartPage + "?v=" + kVersionText + "&app=" + std::to_string(kAppNumber);
}

void StreamWebViewController::viewDidLoad() {
  if (customNavBar_)
    customNavBar_->setBackgroundImage_forBarMetrics(ui::Image::imageNamed("topbar.png"), ui::BarMetrics::Default);
  if (webView_) webView_->setDelegate(this);
  loadingInd_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
  loadingInd_->setFrame(ui::Rect(0, 0, 48, 48));
  loadingInd_->setCenter(view()->center());
  loadingInd_->setHidesWhenStopped(true);
  view()->addSubview(loadingInd_);
  streamType_ = 0;
  makeButtons();
  placeContent();
  loadStartPage();
  if (btnLink_) btnLink_->setHidden(true);
  base::RunLoop::main()->scheduleTimer(std::chrono::seconds(1), false, [weak = weak_from_this()](base::Timer&) {
    if (auto self = std::static_pointer_cast<StreamWebViewController>(weak.lock())) self->ViewLoadedCheck();
  });
}

void StreamWebViewController::makeButtons() {
  auto back = makeBackBarButton(85, [this](ui::Control* sender) { btnBackClick(sender); });
  btnBackOrigin_ = std::dynamic_pointer_cast<ui::Button>(back->customView());
  if (btnBack_ && btnBackOrigin_) {
    btnBack_->setCustomView(btnBackOrigin_);
  } else {
    btnBack_ = back;
  }
  btnFavOrigin_ = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 30));
  btnFavOrigin_->setTitle_forState(L("TxtBtnMark"), ui::ControlStateNormal);
  btnFavOrigin_->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  btnFavOrigin_->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
  btnFavOrigin_->setBackgroundImage_forState(ui::Image::imageNamed("barbtnbg.png"), ui::ControlStateNormal);
  btnFavOrigin_->setShowsTouchWhenHighlighted(true);
  btnFavOrigin_->addTarget_action_forControlEvents(
      this, [this](ui::Control*, ui::Event*) { btnFavClick(); }, ui::ControlEventTouchUpInside);
  btnFav_ = ui::BarButtonItem::initWithCustomView(btnFavOrigin_);
  if (navItem_) {
    navItem_->setLeftBarButtonItem(btnBack_);
    navItem_->setRightBarButtonItem(btnFav_);
  }
}

// Hosted as a page, the host's bar is the only one and the web view takes
// the bar's place too.
void StreamWebViewController::placeContent() {
  if (!customNavBar_ || !contentView_) return;
  const bool hosted = parentDel_ != nullptr;
  customNavBar_->setHidden(hosted);
  const ui::Rect bounds = view()->bounds();
  const double top = hosted ? 0 : customNavBar_->frame().height();
  contentView_->setFrame(ui::Rect(0, top, bounds.width(), bounds.height() - top));
}

void StreamWebViewController::setParentDel(ui::ViewController* parent) {
  parentDel_ = parent;
  if (isViewLoaded()) placeContent();
}

void StreamWebViewController::adjustFrameSize(ui::Size size) {
  view()->setFrame(ui::Rect(0, 0, size.width, size.height));
  placeContent();
  if (loadingInd_) loadingInd_->setCenter(ui::Point{size.width / 2, size.height / 2});
}

void StreamWebViewController::loadStartPage() {
  if (!webView_) return;
  const std::optional<std::string> start = startPageAddress();
  if (!start) {
    kLog.info("no stream site is set (%s)", kStreamSiteKey);
    showMessage("TxtStreamSiteUnset", "TxtStreamSiteUnsetInfo", "", false);
    return;
  }
  webView_->loadRequest(*start);
}

void StreamWebViewController::showMessage(const std::string& titleKey, const std::string& infoKey,
                                          const std::string& detail, bool retry) {
  if (!webView_) return;
  const std::string retryAddress = retry ? startPageAddress().value_or("") : "";
  webView_->loadHTMLString(messagePage(L(titleKey), L(infoKey), detail, retryAddress), retryAddress);
}

bool StreamWebViewController::webView_shouldStartLoadWithRequest_navigationType(web::WebView&, const std::string& url,
                                                                                web::NavigationType) {
  if (StreamLink::isSitePage(url)) {
    streamType_ = StreamLink::listTypeAfter(url, streamType_);
    return true;
  }
  playStreamLink(url);
  return false;
}

void StreamWebViewController::playStreamLink(const std::string& url) {
  std::shared_ptr<ResourceObject> record = StreamLink::recordFor(url, streamType_);
  if (!record) {
    kLog.warn("stream link %s does not decode; not played", base::url::withoutCredentials(url).c_str());
    ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles("", L("TxtStreamUnavailable"),
                                                                                      nullptr, L("TxtOK"), {})
        ->show();
    return;
  }
  kLog.info("stream link %s, kind %d",
            base::url::withoutCredentials(record->resourceAddress().value_or("")).c_str(), record->rscType());
  ui::Application& app = ui::Application::sharedApplication();
  app.setStatusBarHidden(true);
  app.setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent);
  VideoDisplayViewController* player = videoDisplayViewController();
  if (ui::NavigationController* nav = navigationController())
    nav->presentModalViewController_animated(videoDisplayViewController_, false);
  else
    presentModalViewController_animated(videoDisplayViewController_, false);
  player->StartPlayStreamVideo(record);
}

void StreamWebViewController::webViewDidStartLoad(web::WebView&) {
  if (!loadingInd_) return;
  loadingInd_->setHidden(false);
  loadingInd_->startAnimating();
}

void StreamWebViewController::webViewDidFinishLoad(web::WebView& view) {
  view.runScript(kPageScript);
  if (!loadingInd_) return;
  loadingInd_->setHidden(true);
  loadingInd_->stopAnimating();
}

void StreamWebViewController::webView_didFailLoadWithError(web::WebView& view, const std::string& url,
                                                           const std::string& error) {
  if (loadingInd_) {
    loadingInd_->setHidden(true);
    loadingInd_->stopAnimating();
  }
  if (!view.engineError().empty()) {
    // No engine to show the message page with: a box says it instead.
    if (!ui::AlertView::visibleAlert())
      ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
          L("TxtStreamSiteFailed"), url + " — " + error, nullptr, L("TxtOK"), {})
          ->show();
    return;
  }
  showMessage("TxtStreamSiteFailed", "TxtStreamSiteFailedInfo", url + " — " + error, true);
}

void StreamWebViewController::btnFavClick() {
  ScreenFactory& make = favouritesFactory();
  if (!make) return;
  favController_ = make();
  if (!favController_) return;
  if (ui::NavigationController* nav = navigationController()) nav->pushViewController_animated(favController_, true);
}

void StreamWebViewController::btnBackClick(ui::Control*) {
  if (ui::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void StreamWebViewController::ViewLoadedCheck() {
  if (!loadingInd_) return;
  const ui::Rect f = loadingInd_->frame();
  loadingInd_->setFrame(ui::Rect((view()->frame().width() - f.width()) / 2, f.y(), f.width(), f.height()));
}

VideoDisplayViewController* StreamWebViewController::videoDisplayViewController() {
  if (!videoDisplayViewController_) {
    videoDisplayViewController_ = std::make_shared<VideoDisplayViewController>();
    videoDisplayViewController_->setVideoDelegate(this);
  }
  return videoDisplayViewController_.get();
}

void StreamWebViewController::playEnded(bool) {
  if (videoDisplayViewController_ && videoDisplayViewController_->presentingViewController())
    videoDisplayViewController_->presentingViewController()->dismissModalViewControllerAnimated(false);
}
