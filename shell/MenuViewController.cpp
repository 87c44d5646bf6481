/*
 * Drives the main menu. Its layout supplies the buttons, captions and logos that the constructor
 * binds by name. viewDidLoad wires the four main buttons from one table and obtains the library
 * screen and the stream page once. The document, Wi-Fi, settings and radio buttons push that
 * single library screen after setting its page index, and the stream button pushes the stream
 * page. Captions glow on touch down and turn white again when the menu reappears; shortly after
 * loading, a timer asks for the application passcode when one is set.
 */
#include "shell/MenuViewController.h"

#include "app/AppConfig.h"
#include "app/DataHelper.h"
#include "app/MenuDestinations.h"
#include "platform/base/Bundle.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "player/SubtitleLabel.h"

namespace {

const base::Logger logger("app/menu");

// Library screen pages the menu opens.
constexpr int kPageFiles = 0;
// These are the page indices that showLibraryPage hands to the library screen before pushing it.
constexpr int kPageRadio = 2;  // shows no page
constexpr int kPageWifi = 3;
constexpr int kPageSettings = 4;

// The caption's glow while its button is held.
ui::Color glowColor() { return ui::Color::colorWithRed_green_blue_alpha(3 / 255.0, 199 / 255.0, 240 / 255.0, 1); }

// Looks the key up in the main bundle's string table.
std::string localized(const std::string& key) { return base::Bundle::main().localizedString(key); }

std::string infoText(const std::string& key) {
  // Answers an empty string when the key is absent or its value is not a string, so callers only
  // need to test for empty.
  const auto value = base::Bundle::main().objectForInfoDictionaryKey(key);
  const std::string* text = value ? value->asString() : nullptr;
  return text ? *text : std::string();
}

}  // namespace

MenuViewController::MenuViewController() : ui::ViewController("MenuViewController") {
  // Registered here, before the view is loaded from its layout.
  SubtitleLabel::registerLayoutClass();
  // Outlets are bound by the names the layout uses; each one is tested for null before it is used.
  outlet("btnDocument", btnDocument_);
  outlet("btnWifi", btnWifi_);
  outlet("btnSetting", btnSetting_);
  outlet("btnStream", btnStream_);
  outlet("btnRadio", btnRadio_);
  outlet("btnTV", btnTV_);
  outlet("lbDoc", lbDoc_);
  outlet("lbWifi", lbWifi_);
  outlet("lbSetting", lbSetting_);
  outlet("lbStream", lbStream_);
  outlet("lbVersion", lbVersion_);
  outlet("lblName", lblName_);
  outlet("lblTwitter", lblTwitter_);
  outlet("lblEmail", lblEmail_);
  outlet("imgViewLogo", imgViewLogo_);
  outlet("imgLogo", imgLogo_);
  outlet("streamView", streamView_);
  outlet("wifiView", wifiView_);
  outlet("ratingView", ratingView_);
  // Only the radio and rating buttons are connected by action name; the four main buttons are
  // wired in code in viewDidLoad.
  action("btnRadioClick:", [this](ui::Control* s, ui::Event*) { btnRadioClick(s); });
  action("btnRatingClick:", [this](ui::Control* s, ui::Event*) { btnRatingClick(s); });
}

MenuViewController::~MenuViewController() {
  // Cancels a passcode check that has not fired yet. ViewLoadedCheck resets the handle when it
  // fires, so nothing is left to cancel after that.
  if (loadedCheckTimer_) loadedCheckTimer_->invalidate();
}

void MenuViewController::viewDidLoad() {
  // The review link is for the store's other languages, and needs a store.
  if (ratingView_) ratingView_->setHidden(AppConfig::isChinese() || reviewAddress().empty());
  if (lblTwitter_) lblTwitter_->setText(localized("TxtSite"));
  if (lblName_) lblName_->setFont(ui::Font::boldSystemFontOfSize(36));

  // Both screens are made once and kept, so every later push reuses the same instance with its
  // state. A factory that answers null makes the matching button log and do nothing.
  if (!startViewController_) startViewController_ = MenuDestinations::makeLibraryScreen();
  if (!streamWebViewController_) streamWebViewController_ = MenuDestinations::makeStreamPage();

  struct Entry {
    ui::Button* button;
    SubtitleLabel* caption;
    void (MenuViewController::*click)(ui::Control*);
    const char* captionKey;
  };
  const Entry entries[] = {
      {btnDocument_.get(), lbDoc_.get(), &MenuViewController::btnDocumentClick, "BtnDocument"},
      {btnWifi_.get(), lbWifi_.get(), &MenuViewController::btnWifiClick, "BtnWifi"},
      {btnSetting_.get(), lbSetting_.get(), &MenuViewController::btnSettingClick, "BtnSetting"},
      {btnStream_.get(), lbStream_.get(), &MenuViewController::btnStreamClick, "BtnStream"},
  };
  for (const Entry& e : entries) {
    if (!e.button) continue;
    // The member pointer is copied into the capture because the entry lives only for this loop.
    const auto click = e.click;
    // Each button gets two targets: touch-up-inside runs its own click handler, and touch-down
    // makes its caption glow.
    e.button->addTarget_action_forControlEvents(
        this, [this, click](ui::Control* s, ui::Event*) { (this->*click)(s); }, ui::ControlEventTouchUpInside);
    e.button->addTarget_action_forControlEvents(
        this, [this](ui::Control* s, ui::Event*) { btnDownClick(s); }, ui::ControlEventTouchDown);
    e.button->setBackgroundImage_forState(ui::Image::imageNamed("Bgmenubtnclick.png"), ui::ControlStateHighlighted);
    if (e.caption) {
      e.caption->setText(localized(e.captionKey));
      updateLabelStyle(*e.caption);
    }
  }

  if (lbVersion_) {
    // The version label shows "V" in front of the bundle's CFBundleVersion value.
    lbVersion_->setText(base::stringWithFormat("%@%@", "V", infoText("CFBundleVersion")));
    lbVersion_->setTextColor(ui::Color::lightGrayColor());
  }

  // Without a main run loop no timer is set, so the passcode is never asked for.
  if (base::RunLoop* loop = base::RunLoop::main()) {
    std::weak_ptr<ViewController> self = weak_from_this();
    // The timer holds only a weak pointer, so it does not keep the menu alive, and it does nothing
    // if the menu is gone when it fires after 100 ms.
    loadedCheckTimer_ = loop->scheduleTimer(std::chrono::milliseconds(100), false, [self](base::Timer&) {
      if (auto menu = std::static_pointer_cast<MenuViewController>(self.lock())) menu->ViewLoadedCheck();
    });
  }
}

void MenuViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Undoes the touch-down glow on every caption when the menu shows again, as after returning from
  // a pushed screen.
  for (SubtitleLabel* caption : {lbDoc_.get(), lbWifi_.get(), lbSetting_.get(), lbStream_.get()})
    if (caption) updateLabelClickUpStyle(*caption);
}

void MenuViewController::showLibraryPage(int curViewIndex) {
  if (!startViewController_) {
    logger.info("the library screen is not available");
    return;
  }
  // The page index is set before the push, so the screen opens on that page. It is set even
  // without a navigation controller, though nothing is pushed then.
  MenuDestinations::setLibraryPage(*startViewController_, curViewIndex);
  if (ui::NavigationController* nav = navigationController())
    nav->pushViewController_animated(startViewController_, true);
}

void MenuViewController::btnDocumentClick(ui::Control*) { showLibraryPage(kPageFiles); }
void MenuViewController::btnWifiClick(ui::Control*) { showLibraryPage(kPageWifi); }
void MenuViewController::btnSettingClick(ui::Control*) { showLibraryPage(kPageSettings); }
void MenuViewController::btnRadioClick(ui::Control*) { showLibraryPage(kPageRadio); }

void MenuViewController::btnStreamClick(ui::Control*) {
  if (!streamWebViewController_) {
    logger.info("the stream page is not available");
    return;
  }
  if (ui::NavigationController* nav = navigationController())
    nav->pushViewController_animated(streamWebViewController_, true);
}

void MenuViewController::btnDownClick(ui::Control* sender) {
  SubtitleLabel* caption = nullptr;
  // The sender is matched by pointer; any other control, such as the radio button, leaves caption
  // null and nothing changes.
  if (sender == btnDocument_.get())
    caption = lbDoc_.get();
  else if (sender == btnWifi_.get())
    caption = lbWifi_.get();
  else if (sender == btnSetting_.get())
    caption = lbSetting_.get();
  else if (sender == btnStream_.get())
    caption = lbStream_.get();
  if (caption && sender) updateLabelClickStyle(*caption);
}

std::string MenuViewController::reviewAddress() {
  const std::string store = infoText("PetrelStoreAddress");
  const std::string id = infoText("PetrelStoreIdentifier");
  // An empty answer hides the rating view and makes the rating button do nothing.
  if (store.empty() || id.empty()) return {};
  // The address is built from the store address, the review path, the fixed query and then the
  // identifier, in that order.
  std::string address = base::stringWithFormat("%@/wa/viewContentsUserReviews?", store);
  address = base::stringWithFormat("%@type=Purple+Software&id=", address);
  return address + id;
}

void MenuViewController::btnRatingClick(ui::Control*) {
  const std::string address = reviewAddress();
  if (!address.empty()) ui::Application::sharedApplication().openURL(address);
}

void MenuViewController::ViewLoadedCheck() {
  // Clearing the handle first leaves the destructor nothing to invalidate.
  loadedCheckTimer_.reset();
  // Without an application password the menu stays as it is.
  if (!DataHelper::useAppPassword()) return;
  MenuDestinations::PasscodeRequest request;
  request.title = localized("TxtInputPassword1");
  // The prompt's message repeats its title, and the verify callback checks each entered code with
  // DataHelper.
  request.message = request.title;
  request.errorText = localized("TxtWrongPassword");
  request.verify = [](const std::string& code) { return DataHelper::verifyAppCode(code); };
  std::shared_ptr<ui::ViewController> prompt = MenuDestinations::makePasscodePrompt(request);
  if (!prompt) {
    logger.warn("an application passcode is set but no passcode screen is available");
    return;
  }
  // Not animated, so the prompt covers the menu at once.
  presentModalViewController_animated(std::move(prompt), false);
}

void MenuViewController::updateLabelStyle(ui::Label& label) {
  label.setFont(ui::Font::boldSystemFontOfSize(18));
  label.setTextColor(ui::Color::whiteColor());
  // Bounds are not masked, so the shadow can draw outside the label once the click style widens it
  // to radius 10. At radius 0 and offset zero it lies under the text.
  label.layer().setMasksToBounds(false);
  label.layer().setShadowColor(ui::Color::whiteColor());
  label.layer().setShadowOffset({0, 0});
  label.layer().setShadowRadius(0);
  label.layer().setShadowOpacity(1);
  if (auto* outlined = dynamic_cast<SubtitleLabel*>(&label)) {
    // Only SubtitleLabel captions have a border, and it is set to zero width.
    outlined->setBorderSize(0);
    outlined->setBorderColor(ui::Color::darkGrayColor());
  }
}

void MenuViewController::updateLabelClickStyle(ui::Label& label) {
  // Text and shadow take the same glow colour, and the wider radius below spreads it around the
  // caption.
  label.setTextColor(glowColor());
  label.layer().setShadowColor(glowColor());
  label.layer().setShadowRadius(10);
}

void MenuViewController::updateLabelClickUpStyle(ui::Label& label) {
  label.layer().setShadowRadius(0);
  label.setTextColor(ui::Color::whiteColor());
}

void MenuViewController::adjustBtnSize(ui::View& view) {
  const ui::Rect f = view.frame();
  // Keeps the position and width and sets the height to 60; a frame of (10, 20, 100, 44) becomes
  // (10, 20, 100, 60).
  view.setFrame(ui::Rect(f.x(), f.y(), f.width(), 60));
}

void MenuViewController::toggleUIButtonImage(ui::Button& button) {
  // Each call flips the selection. A selected button gets the plain image for the normal state and
  // is deselected; otherwise the pressed image goes to the selected state and the button is
  // selected.
  if (button.isSelected()) {
    button.setImage_forState(ui::Image::imageNamed("Bgmenubtn.png"), ui::ControlStateNormal);
    button.setSelected(false);
  } else {
    button.setImage_forState(ui::Image::imageNamed("Bgmenubtnclick.png"), ui::ControlStateSelected);
    button.setSelected(true);
  }
}
