/*
 * Hosts the UPnP browser: once its own view is on screen it presents, one time, a navigation
 * controller rooted at a RootViewController, and returnToMenuView takes both away again. The root
 * keeps a back pointer to this host, which is set in viewDidLoad and cleared when the host is
 * destroyed.
 */
#include "network/UpnpViewController.h"

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "network/RootViewController.h"
#include "network/UpnpLook.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

UpnpViewController::UpnpViewController() {
  outlet("customNavBar", customNavBar_);
  outlet("viewBg", viewBg_);
}

UpnpViewController::~UpnpViewController() {
  // The root is shared and may outlive this host, so its back pointer is cleared here.
  if (rootController_) rootController_->setParentController(nullptr);
}

void UpnpViewController::viewDidLoad() {
  if (customNavBar_)
    customNavBar_->setBackgroundImage_forBarMetrics(ui::Image::imageNamed("topbar.png"), ui::BarMetrics::Default);
  rootController_ = std::make_shared<RootViewController>();
  rootController_->setParentController(this);
  navController_ = ui::NavigationController::initWithRootViewController(rootController_);
  navController_->navigationBar()->setBarStyle(ui::BarStyle::BlackTranslucent);
  setUpnpBarLook(navController_.get());
  ui::ViewController::viewDidLoad();
}

void UpnpViewController::viewWillAppear(bool animated) {
  AppHub* hub = AppConfig::getCurrentInstance();
  if (viewBg_ && hub && hub->appBg()) viewBg_->setImage(hub->appBg());
  ui::ViewController::viewWillAppear(animated);
}

void UpnpViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  // Presented once this view is on screen, so that it lies above it.
  if (navController_ && !presentedViewController() && !shown_) {
    shown_ = true;
    presentModalViewController_animated(navController_, true);
  }
}

void UpnpViewController::returnToMenuView() {
  // Dismisses the modal browser first, then pops this host off the library screen's stack, so one
  // call leaves both.
  dismissModalViewControllerAnimated(true);
  if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool UpnpViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) { return true; }
