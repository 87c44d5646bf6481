/*
 * Hosts the WebDAV browser. viewDidLoad builds a navigation controller rooted at a
 * WebDavController that points back here, viewDidAppear presents it once, and returnToMenuView
 * dismisses it and pops this host.
 */
#include "network/WebDavStartController.h"

#include "network/WebDavController.h"
#include "platform/ui/NavigationBar.h"

WebDavStartController::WebDavStartController() : ui::ViewController(std::string()) {}

WebDavStartController::~WebDavStartController() {
  // The entry screen is shared and may outlive this host, so its back pointer is cleared.
  if (entry_) entry_->setParentController(nullptr);
}

void WebDavStartController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  entry_ = std::make_shared<WebDavController>();
  entry_->setParentController(this);
  nav_ = ui::NavigationController::initWithRootViewController(entry_);
  nav_->navigationBar()->setBarStyle(ui::BarStyle::Black);
  nav_->setNavigationBarHidden(false);
}

void WebDavStartController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  // Presented once this view is on screen, so that it lies above it.
  if (nav_ && !presentedViewController() && !shown_) {
    shown_ = true;
    presentModalViewController_animated(nav_, true);
  }
}

void WebDavStartController::returnToMenuView() {
  dismissModalViewControllerAnimated(true);
  if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool WebDavStartController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
  // Only portrait is allowed, unlike the UPnP host, which accepts every orientation.
  return orientation == ui::InterfaceOrientation::Portrait;
}
