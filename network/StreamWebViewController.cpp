/*
 * Runs the stream page: a web view on the configured stream site, an address form shown in its
 * place when no site is set or the site fails to load, and a player screen made on first use for
 * links that are not site pages. Each navigation request goes through StreamLink. Site pages load
 * and update streamType_, and other links become a record that is played on the player screen,
 * presented modally. viewDidLoad sets up the indicator, buttons, layout and first load.
 * placeContent and placeSiteForm run again whenever the host or size changes. This controller is
 * the delegate of both the web view and the player, and the destructor clears both.
 */
#include "network/StreamWebViewController.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/AppSkin.h"
#include "app/BackBarButton.h"
#include "app/DataHelper.h"
#include "app/PlayerScreen.h"
#include "media/ResourceObject.h"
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
#include "platform/ui/StringDrawing.h"

namespace {

const base::Logger kLog("network/streampage");

// Keeps page scripts from opening the long-press menu or selecting text.
constexpr const char* kPageScript =
    "document.body.style.webkitTouchCallout='none'; document.body.style.KhtmlUserSelect='none'";

// Looks the key up in the main bundle's localized strings.
std::string L(const std::string& key) { return base::Bundle::main().localizedString(key); }

// One function-local factory is shared by every page. It is empty until setFavouritesFactory is
// called, and while empty the bookmark button does nothing.
StreamWebViewController::ScreenFactory& favouritesFactory() {
  static StreamWebViewController::ScreenFactory factory;
  return factory;
}

// An address typed for the stream site: an http or https address with a
// host, without blanks, query or fragment (the start page's query is added
// to it), whose escapes decode as a link's do. The answer is the reason it
// is refused, or empty.
std::string siteAddressProblem(const std::string& site) {
  // rfind with position 0 is a prefix test.
  const bool web = site.rfind("http://", 0) == 0 || site.rfind("https://", 0) == 0;
  if (!web) return L("TxtStreamSiteInvalid");
  const std::string rest = site.substr(site.find("//") + 2);
  // Blanks, '?' and '#' are refused anywhere because startPageAddress appends its own query. An
  // address whose escapes StreamLink::decode rejects is refused too.
  if (rest.empty() || rest.front() == '/' || site.find_first_of(" \t\r\n?#") != std::string::npos ||
      !StreamLink::decode(site))
    return L("TxtStreamSiteInvalid");
  return {};
}

// Unlimited lines with word wrap, so placeSiteForm can size each label to its wrapped text.
std::shared_ptr<ui::Label> formLabel(const ui::Font& font, const ui::Color& color) {
  auto label = std::make_shared<ui::Label>();
  label->setBackgroundColor(ui::Color::clearColor());
  label->setFont(font);
  label->setTextColor(color);
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setNumberOfLines(0);
  label->setLineBreakMode(ui::LineBreakMode::WordWrap);
  return label;
}

// hex packs 0xRRGGBB. For example, 0x0a84ff gives red 10/255, green 132/255 and blue 255/255.
ui::Color rgb(unsigned hex, double alpha = 1) {
  return ui::Color::colorWithRed_green_blue_alpha(((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0,
                                                  (hex & 0xff) / 255.0, alpha);
}

}  // namespace

// "WebView" is registered with the layout loader so the layout can build webView_. Each outlet
// binds a named layout object to its member.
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
  // Both delegates are cleared so neither the web view nor the player calls back into a destroyed
  // page.
  if (webView_) webView_->setDelegate(nullptr);
  if (PlayerScreen* player = PlayerScreen::of(videoDisplayViewController_.get())) player->setVideoDelegate(nullptr);
}

void StreamWebViewController::setFavouritesFactory(ScreenFactory factory) { favouritesFactory() = std::move(factory); }

std::optional<std::string> StreamWebViewController::startPageAddress() {
  // A missing setting becomes "", which fails the scheme test, so site is never empty when
  // site.back() is read.
  std::string site = DataHelper::userDefaults().stringForKey(kStreamSiteKey).value_or("");
  if (!siteAddressProblem(site).empty()) return std::nullopt;
  if (site.back() != '/') site += '/';
  return site + kStartPage + "?v=" + kVersionText + "&app=" + std::to_string(kAppNumber);
}

void StreamWebViewController::viewDidLoad() {
  if (customNavBar_)
    customNavBar_->setBackgroundImage_forBarMetrics(ui::Image::imageNamed("topbar.png"), ui::BarMetrics::Default);
  if (webView_) webView_->setDelegate(this);
  loadingInd_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
  loadingInd_->setFrame(ui::Rect(0, 0, 48, 48));
  // Centred on the view for now. ViewLoadedCheck recentres it across the width a second later.
  loadingInd_->setCenter(view()->center());
  loadingInd_->setHidesWhenStopped(true);
  view()->addSubview(loadingInd_);
  // Until a page with "t=" loads, links are played with list type 0 (music radio).
  streamType_ = 0;
  makeButtons();
  placeContent();
  loadStartPage();
  if (btnLink_) btnLink_->setHidden(true);
  // The timer holds only a weak pointer, so it does not keep the page alive, and it does nothing
  // once the page is gone.
  base::RunLoop::main()->scheduleTimer(std::chrono::seconds(1), false, [weak = weak_from_this()](base::Timer&) {
    if (auto self = std::static_pointer_cast<StreamWebViewController>(weak.lock())) self->ViewLoadedCheck();
  });
}

void StreamWebViewController::makeButtons() {
  auto back = makeBackBarButton(85, [this](ui::Control* sender) { btnBackClick(sender); });
  btnBackOrigin_ = std::dynamic_pointer_cast<ui::Button>(back->customView());
  // A back item supplied by the layout is kept and given the new button. Without one, the made
  // item is used.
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
  // Both bar items are put on navItem_ only when the layout supplies it.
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
  // The page counts as hosted exactly when parentDel_ is set.
  const bool hosted = parentDel_ != nullptr;
  customNavBar_->setHidden(hosted);
  const ui::Rect bounds = view()->bounds();
  // For example, with a 44-high bar and 320x480 bounds, the content sits at y 44 with height 436.
  // When hosted, it sits at y 0 with height 480.
  const double top = hosted ? 0 : customNavBar_->frame().height();
  contentView_->setFrame(ui::Rect(0, top, bounds.width(), bounds.height() - top));
  placeSiteForm();
}

void StreamWebViewController::setParentDel(ui::ViewController* parent) {
  parentDel_ = parent;
  // Before the view loads, the placeContent call in viewDidLoad applies the setting.
  if (isViewLoaded()) placeContent();
}

void StreamWebViewController::adjustFrameSize(ui::Size size) {
  view()->setFrame(ui::Rect(0, 0, size.width, size.height));
  placeContent();
  // The indicator is kept at the centre of the new size.
  if (loadingInd_) loadingInd_->setCenter(ui::Point{size.width / 2, size.height / 2});
}

void StreamWebViewController::loadStartPage() {
  if (!webView_) return;
  const std::optional<std::string> start = startPageAddress();
  // Without a usable site, the web view loads nothing and the form shows the unset title with no
  // error.
  if (!start) {
    kLog.info("no stream site is set (%s)", kStreamSiteKey);
    showSiteForm("TxtStreamSiteUnset", "");
    return;
  }
  // The form is removed first so the web view is visible again for the load.
  hideSiteForm();
  webView_->loadRequest(*start);
}

bool StreamWebViewController::submitSiteAddress(const std::string& typed) {
  std::string site = typed;
  const size_t first = site.find_first_not_of(" \t\r\n");
  site = first == std::string::npos ? "" : site.substr(first, site.find_last_not_of(" \t\r\n") - first + 1);
  if (const std::string problem = siteAddressProblem(site); !problem.empty()) {
    // A refused address leaves the stored setting untouched.
    showSiteForm("TxtStreamSiteUnset", problem);
    return false;
  }
  // Dismisses the keyboard before the page loads.
  if (siteField_) siteField_->resignFirstResponder();
  DataHelper::userDefaults().setString(kStreamSiteKey, site);
  kLog.info("stream site set to %s", base::url::withoutCredentials(site).c_str());
  loadStartPage();
  return true;
}

void StreamWebViewController::makeSiteForm() {
  // Built once, on the first showSiteForm. The views persist afterwards, so the field keeps its
  // text between showings.
  siteForm_ = std::make_shared<ui::View>();
  siteForm_->setBackgroundColor(rgb(0x1c1c1e));
  siteTitle_ = formLabel(ui::Font::boldSystemFontOfSize(17), ui::Color::whiteColor());
  siteInfo_ = formLabel(ui::Font::systemFontOfSize(13), rgb(0xebebf5, 0.6));
  siteInfo_->setText(L("TxtStreamSiteUnsetInfo"));
  siteError_ = formLabel(ui::Font::systemFontOfSize(13), rgb(0xff453a));
  siteField_ = std::make_shared<ui::TextField>();
  siteField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
  siteField_->setBackgroundColor(rgb(0x2c2c2e));
  siteField_->layer().setCornerRadius(5);
  siteField_->setTextColor(ui::Color::whiteColor());
  siteField_->setFont(ui::Font::systemFontOfSize(15));
  siteField_->setPlaceholder("https://");
  siteField_->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
  btnOpenSite_ = std::make_shared<ui::Button>();
  btnOpenSite_->setTitle_forState(L("BtnOpenSite"), ui::ControlStateNormal);
  btnOpenSite_->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  btnOpenSite_->setTitleColor_forState(ui::Color::whiteColor().colorWithAlphaComponent(0.5),
                                       ui::ControlStateHighlighted);
  btnOpenSite_->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(15));
  btnOpenSite_->setBackgroundColor(rgb(0x0a84ff));
  btnOpenSite_->layer().setCornerRadius(10);
  btnOpenSite_->addTarget_action_forControlEvents(
      this, [this](ui::Control*, ui::Event*) { submitSiteAddress(siteField_->text()); }, ui::ControlEventTouchUpInside);
  for (const std::shared_ptr<ui::View>& part :
       std::initializer_list<std::shared_ptr<ui::View>>{siteTitle_, siteInfo_, siteField_, siteError_, btnOpenSite_})
    siteForm_->addSubview(part);
}

void StreamWebViewController::showSiteForm(const std::string& titleKey, const std::string& error) {
  if (!contentView_) return;
  if (!siteForm_) makeSiteForm();
  siteTitle_->setText(L(titleKey));
  siteError_->setText(error);
  siteError_->setHidden(error.empty());
  // The field is filled from the setting only when empty, so a refused typed address stays there
  // to be corrected.
  if (siteField_->text().empty())
    siteField_->setText(DataHelper::userDefaults().stringForKey(kStreamSiteKey).value_or(""));
  if (webView_) webView_->setHidden(true);
  // The form is added only if it is not already in the content view.
  if (siteForm_->superview() != contentView_.get()) contentView_->addSubview(siteForm_);
  placeSiteForm();
}

void StreamWebViewController::hideSiteForm() {
  if (siteForm_) siteForm_->removeFromSuperview();
  if (webView_) webView_->setHidden(false);
}

// A column centred in the content area, no wider than reads well on a pad.
void StreamWebViewController::placeSiteForm() {
  // Lays out only while the form is attached to contentView_.
  if (!siteForm_ || !contentView_ || siteForm_->superview() != contentView_.get()) return;
  const ui::Rect area = contentView_->bounds();
  siteForm_->setFrame(area);
  // The column is 24 points in from each side but at most 420 wide: a 320-wide area gives 272, and
  // a 1024-wide one gives 420.
  const double w = std::min(area.width() - 48, 420.0);
  auto heightOf = [w](const ui::Label& label) {
    // An empty label takes no height. The 1e4 limit leaves the height effectively unbounded.
    return label.text().empty() ? 0.0
                                : std::ceil(ui::sizeWithFont_constrainedToSize_lineBreakMode(
                                                label.text(), label.font(), {w, 1e4}, ui::LineBreakMode::WordWrap)
                                                .height);
  };
  const double title = heightOf(*siteTitle_), info = heightOf(*siteInfo_),
               error = siteError_->isHidden() ? 0 : heightOf(*siteError_) + 12;
  // The stack is title, 8, info, 20, field 44, 12, error block, button 44.
  const double total = title + 8 + info + 20 + 44 + 12 + error + 44;
  const double x = std::floor((area.width() - w) / 2);
  // Vertically centred, but never less than 16 from the top, so a tall stack runs past the bottom
  // instead.
  double y = std::max(16.0, std::floor((area.height() - total) / 2));
  siteTitle_->setFrame({x, y, w, title});
  y += title + 8;
  siteInfo_->setFrame({x, y, w, info});
  y += info + 20;
  siteField_->setFrame({x, y, w, 44});
  y += 44 + 12;
  // The label's frame leaves out the gap, and a hidden error gets height 0.
  siteError_->setFrame({x, y, w, std::max(0.0, error - 12)});
  y += error;
  btnOpenSite_->setFrame({x, y, w, 44});
}

bool StreamWebViewController::webView_shouldStartLoadWithRequest_navigationType(web::WebView&, const std::string& url,
                                                                                web::NavigationType) {
  // Returning true lets the web view load the address. Returning false cancels the navigation, and
  // the address is played instead.
  if (StreamLink::isSitePage(url)) {
    // The list type is read when the page request starts and is kept if the address has no "t=".
    streamType_ = StreamLink::listTypeAfter(url, streamType_);
    return true;
  }
  playStreamLink(url);
  return false;
}

void StreamWebViewController::playStreamLink(const std::string& url) {
  std::shared_ptr<ResourceObject> record = StreamLink::recordFor(url, streamType_);
  // A null record means the link did not decode, so an alert with no title is shown and nothing is
  // played.
  if (!record) {
    kLog.warn("stream link %s does not decode; not played", base::url::withoutCredentials(url).c_str());
    ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles("", L("TxtStreamUnavailable"),
                                                                                      nullptr, L("TxtOK"), {})
        ->show();
    return;
  }
  kLog.info("stream link %s, kind %d", base::url::withoutCredentials(record->resourceAddress().value_or("")).c_str(),
            record->rscType());
  ui::Application& app = ui::Application::sharedApplication();
  // The status bar is hidden before the full-screen player is presented.
  app.setStatusBarHidden(true);
  app.setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent);
  // Creates the player screen on first use. It is null when PlayerScreen has nothing registered.
  PlayerScreen* player = PlayerScreen::of(videoDisplayViewController());
  if (!player) return;  // no player screen registered
  // When there is a navigation controller, the player is presented from it rather than from this
  // page.
  if (ui::NavigationController* nav = navigationController())
    nav->presentModalViewController_animated(videoDisplayViewController_, false);
  else
    presentModalViewController_animated(videoDisplayViewController_, false);
  // Playback starts after the screen is presented.
  player->StartPlayStreamVideo(record);
}

void StreamWebViewController::webViewDidStartLoad(web::WebView&) {
  if (!loadingInd_) return;
  loadingInd_->setHidden(false);
  loadingInd_->startAnimating();
}

void StreamWebViewController::webViewDidFinishLoad(web::WebView& view) {
  // The script runs after every finished load, whether or not the indicator exists.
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
  // When the engine reports an error, the fallback alert is skipped if any alert is already
  // visible, so repeated failures do not stack boxes, and the form is not shown.
  if (!view.engineError().empty()) {
    // No engine to show the message page with: a box says it instead.
    if (!ui::AlertView::visibleAlert())
      ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
          L("TxtStreamSiteFailed"), url + " — " + error, nullptr, L("TxtOK"), {})
          ->show();
    return;
  }
  // The address may be mistyped: the form comes back with it, saying why.
  showSiteForm("TxtStreamSiteFailed",
               L("TxtStreamSiteFailedInfo") + "\n" + base::url::withoutCredentials(url) + " — " + error);
}

void StreamWebViewController::btnFavClick() {
  ScreenFactory& make = favouritesFactory();
  if (!make) return;
  // A new screen is made on each tap and kept in favController_, replacing the previous one.
  favController_ = make();
  if (!favController_) return;
  // The screen is pushed only when there is a navigation controller.
  if (ui::NavigationController* nav = navigationController()) nav->pushViewController_animated(favController_, true);
}

void StreamWebViewController::btnBackClick(ui::Control*) {
  if (ui::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void StreamWebViewController::ViewLoadedCheck() {
  if (!loadingInd_) return;
  const ui::Rect f = loadingInd_->frame();
  // Centres the indicator across the current width and keeps its y.
  loadingInd_->setFrame(ui::Rect((view()->frame().width() - f.width()) / 2, f.y(), f.width(), f.height()));
}

ui::ViewController* StreamWebViewController::videoDisplayViewController() {
  if (!videoDisplayViewController_) {
    // The player is made once, and this page becomes its video delegate so playEnded arrives here.
    videoDisplayViewController_ = PlayerScreen::make();
    if (PlayerScreen* player = PlayerScreen::of(videoDisplayViewController_.get())) player->setVideoDelegate(this);
  }
  return videoDisplayViewController_.get();
}

void StreamWebViewController::playEnded(bool) {
  // Dismisses the player from whatever presented it, if it is presented. The eof flag is not used.
  if (videoDisplayViewController_ && videoDisplayViewController_->presentingViewController())
    videoDisplayViewController_->presentingViewController()->dismissModalViewControllerAnimated(false);
}
