#pragma once

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

class SubtitleLabel;
namespace base {
class Timer;
}
namespace ui {
class Button;
class Control;
class ImageView;
class Label;
class View;
}  // namespace ui

// The first screen: four buttons with glowing captions open the library
// screen on its file list, Wi-Fi transfer or settings page, and the stream
// page. It shows the version and the review link, and once after loading
// asks for the application passcode when one is set. The screens it opens
// come from MenuDestinations; a button whose screen is not there does
// nothing. One class serves both device kinds (MenuViewController~phone and
// ~pad layouts).
class MenuViewController : public ui::ViewController {
 public:
  MenuViewController();
  ~MenuViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

  void btnDocumentClick(ui::Control* sender);
  void btnWifiClick(ui::Control* sender);
  void btnSettingClick(ui::Control* sender);
  void btnRadioClick(ui::Control* sender);
  void btnStreamClick(ui::Control* sender);
  // Touch-down on a menu button: its caption glows.
  void btnDownClick(ui::Control* sender);
  void btnRatingClick(ui::Control* sender);
  // The application passcode prompt, once per load of the view.
  void ViewLoadedCheck();

  static void updateLabelStyle(ui::Label& label);
  static void updateLabelClickStyle(ui::Label& label);
  static void updateLabelClickUpStyle(ui::Label& label);
  static void adjustBtnSize(ui::View& view);
  static void toggleUIButtonImage(ui::Button& button);

  // The store's review page of this application; empty when the bundle
  // names no store (the link is then hidden).
  static std::string reviewAddress();

  const std::shared_ptr<ui::ViewController>& startViewController() const { return startViewController_; }
  const std::shared_ptr<ui::ViewController>& streamWebViewController() const { return streamWebViewController_; }
  const std::shared_ptr<ui::Button>& btnDocument() const { return btnDocument_; }
  const std::shared_ptr<ui::Button>& btnWifi() const { return btnWifi_; }
  const std::shared_ptr<ui::Button>& btnSetting() const { return btnSetting_; }
  const std::shared_ptr<ui::Button>& btnStream() const { return btnStream_; }
  const std::shared_ptr<SubtitleLabel>& lbDoc() const { return lbDoc_; }
  const std::shared_ptr<SubtitleLabel>& lbWifi() const { return lbWifi_; }
  const std::shared_ptr<SubtitleLabel>& lbSetting() const { return lbSetting_; }
  const std::shared_ptr<SubtitleLabel>& lbStream() const { return lbStream_; }
  const std::shared_ptr<ui::Label>& lbVersion() const { return lbVersion_; }
  const std::shared_ptr<ui::View>& ratingView() const { return ratingView_; }

 private:
  // Sets the library screen's page and pushes it.
  void showLibraryPage(int curViewIndex);

  std::shared_ptr<ui::ViewController> startViewController_;
  std::shared_ptr<ui::ViewController> streamWebViewController_;
  std::shared_ptr<ui::Button> btnDocument_, btnWifi_, btnSetting_, btnStream_, btnRadio_, btnTV_;
  std::shared_ptr<SubtitleLabel> lbDoc_, lbWifi_, lbSetting_, lbStream_;
  std::shared_ptr<ui::Label> lbVersion_, lblName_, lblTwitter_, lblEmail_;
  std::shared_ptr<ui::ImageView> imgViewLogo_, imgLogo_;
  std::shared_ptr<ui::View> streamView_, wifiView_, ratingView_;
  std::shared_ptr<base::Timer> loadedCheckTimer_;
};
