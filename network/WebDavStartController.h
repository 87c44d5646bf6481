#pragma once

#include <memory>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

class WebDavController;

// Hosts the WebDAV browser: the entry screen and the folder listings in a
// navigation controller of their own, shown modally.
class WebDavStartController : public ui::ViewController {
 public:
  WebDavStartController();
  ~WebDavStartController() override;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void returnToMenuView();
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

  const std::shared_ptr<ui::NavigationController>& nav() const { return nav_; }
  const std::shared_ptr<WebDavController>& entryScreen() const { return entry_; }

 private:
  std::shared_ptr<WebDavController> entry_;
  std::shared_ptr<ui::NavigationController> nav_;
  bool shown_ = false;
};
