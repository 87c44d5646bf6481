#pragma once

#include <memory>

#include "platform/ui/ViewController.h"

namespace ui {
class ImageView;
class NavigationBar;
class NavigationController;
}  // namespace ui
class RootViewController;

// Hosts the UPnP browser: pushed on the library screen's navigation stack,
// it shows its own navigation controller (device list, folders) modally.
// The view comes from the layout "UpnpViewController".
class UpnpViewController : public ui::ViewController {
 public:
  UpnpViewController();
  ~UpnpViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void returnToMenuView();
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

  const std::shared_ptr<ui::NavigationController>& navController() const { return navController_; }
  const std::shared_ptr<RootViewController>& rootController() const { return rootController_; }

 private:
  std::shared_ptr<ui::NavigationController> navController_;
  std::shared_ptr<ui::NavigationBar> customNavBar_;
  std::shared_ptr<ui::ImageView> viewBg_;
  std::shared_ptr<RootViewController> rootController_;
  bool shown_ = false;
};
