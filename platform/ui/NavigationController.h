#pragma once

#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

namespace ui {

// A stack of controllers with a navigation bar on top (showing the top
// controller's navigation item, with a Back button to the one below) and
// an optional toolbar at the bottom (showing the top controller's toolbar
// items). Pushing and popping call the appearance callbacks of the two
// controllers involved.
class NavigationController : public ViewController {
 public:
  NavigationController();
  ~NavigationController() override;
  explicit NavigationController(std::shared_ptr<ViewController> root);
  static std::shared_ptr<NavigationController> initWithRootViewController(std::shared_ptr<ViewController> root);

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  void setViewControllers_animated(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  // The top controller, or what it presents.
  ViewController* visibleViewController() const;

  void pushViewController_animated(std::shared_ptr<ViewController> controller, bool animated);
  std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController_animated(ViewController* controller, bool animated);

  NavigationBar* navigationBar();
  Toolbar* toolbar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden) { setNavigationBarHidden_animated(hidden, false); }
  void setNavigationBarHidden_animated(bool hidden, bool animated);
  bool isToolbarHidden() const { return toolbarHidden_; }
  void setToolbarHidden(bool hidden) { setToolbarHidden_animated(hidden, false); }
  void setToolbarHidden_animated(bool hidden, bool animated);

  void loadView() override;
  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override;
  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override;

  // Shows the top controller's toolbar items again.
  void refreshToolbar();

 protected:
  ViewController* visibleChild() const override { return topViewController(); }

 private:
  class ContainerView;
  void layoutContent();
  void showTop();
  void syncBarItems();
  std::vector<std::shared_ptr<ViewController>> popTo(size_t keep, bool animated);

  std::vector<std::shared_ptr<ViewController>> stack_;
  // Lets the views this controller made (which may outlive it) know
  // whether it is still there.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Toolbar> toolbar_;
  std::shared_ptr<View> content_;
  bool barHidden_ = false;
  bool toolbarHidden_ = true;
  bool appeared_ = false;
};

}  // namespace ui
