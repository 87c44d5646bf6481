#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/LayoutOwner.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace ui {

class NavigationController;
class Window;

// Manages one screen's view. The view is made on first access: from the
// interface layout named by the constructor (or, by default, the one named
// after the class, when the bundle has it), else by loadView. Screens
// derive from it, declare their outlets and actions in their constructor
// (see LayoutOwner) and override the life-cycle calls.
//
// Presentation: presentModalViewController_animated shows a controller over
// the whole window; dismissal removes every controller presented above the
// presenter, which then gets viewWillAppear/viewDidAppear. Headless, the
// animated forms finish at once. Main thread only.
class ViewController : public LayoutOwner, public std::enable_shared_from_this<ViewController> {
 public:
  // A layout named after the class, when one exists.
  ViewController();
  // The named layout; an empty name means none (the view comes from loadView).
  explicit ViewController(std::string layoutName);
  ~ViewController() override;

  // The view, loaded on first access.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  // Replaces the view; a null view unloads it (viewDidUnload follows).
  void setView(std::shared_ptr<View> view);
  // The layout this controller loads its view from ("" for none).
  std::string nibName() const;
  // Why the layout could not be loaded, empty when it was.
  const std::string& layoutError() const { return layoutError_; }

  // Life cycle, for subclasses. loadView makes the view: by default from
  // the layout, else a plain view the size of the screen.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated);
  virtual void viewDidAppear(bool animated);
  virtual void viewWillDisappear(bool animated);
  virtual void viewDidDisappear(bool animated);
  virtual void viewDidUnload() {}
  // Memory is never short here; subclasses may still free caches.
  virtual void didReceiveMemoryWarning() {}

  const std::string& title() const { return title_; }
  virtual void setTitle(const std::string& title);
  const std::shared_ptr<NavigationItem>& navigationItem();
  const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return toolbarItems_; }
  void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items);
  void setToolbarItems_animated(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    setToolbarItems(std::move(items));
  }

  // The container holding this controller (a navigation controller), if any.
  ViewController* parentViewController() const { return parent_; }
  // The nearest navigation controller holding this controller.
  NavigationController* navigationController() const;

  // Modal presentation.
  void presentModalViewController_animated(std::shared_ptr<ViewController> controller, bool animated);
  void presentViewController_animated_completion(std::shared_ptr<ViewController> controller, bool animated,
                                                 std::function<void()> completion);
  void dismissModalViewControllerAnimated(bool animated);
  void dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion);
  ViewController* presentedViewController() const { return presented_.get(); }
  ViewController* modalViewController() const { return presented_.get(); }
  ViewController* presentingViewController() const { return presenting_; }

  // Rotation. A turn is made when the visible controller allows it:
  // shouldAutorotate, the orientation in supportedInterfaceOrientations and
  // shouldAutorotateToInterfaceOrientation all answer yes.
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation);
  virtual bool shouldAutorotate() { return true; }
  virtual unsigned supportedInterfaceOrientations();
  virtual void willRotateToInterfaceOrientation_duration(InterfaceOrientation, double) {}
  virtual void willAnimateRotationToInterfaceOrientation_duration(InterfaceOrientation, double) {}
  virtual void didRotateFromInterfaceOrientation(InterfaceOrientation) {}
  InterfaceOrientation interfaceOrientation() const;
  virtual bool prefersStatusBarHidden() { return false; }

  // Responder. A controller that can become first responder and does
  // receives the remote-control events the application delivers
  // (Application::deliverRemoteControlEvent). Only a controller held by a
  // shared_ptr can become first responder.
  virtual bool canBecomeFirstResponder() { return false; }
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const;
  // Play, pause, toggle, stop, next, previous (event->subtype()).
  virtual void remoteControlReceivedWithEvent(Event*) {}

  // The controller whose view is the window's content.
  static void setRootViewController(Window& window, std::shared_ptr<ViewController> controller);
  static ViewController* rootViewController(const Window& window);
  // The controller the user sees: the root, followed into navigation
  // controllers and presented controllers.
  static ViewController* visibleViewController(const Window& window);
  // Turns the window's interface to `orientation` when the visible
  // controller allows it, calling the rotation callbacks of every
  // controller on screen. Answers whether it turned.
  static bool rotateWindowToOrientation(Window& window, InterfaceOrientation orientation, double duration = 0.3);
  // Gives a top-level view of the window the window's size and turn for
  // the interface orientation now in force.
  static void placeAsWindowContent(View& view, Window& window);

 protected:
  // For containers: adopt or release a child.
  void setParentViewController(ViewController* parent) { parent_ = parent; }
  friend class NavigationController;
  // The controllers shown inside this one (a container's visible child).
  virtual ViewController* visibleChild() const { return nullptr; }

 private:
  ViewController* presentationHost();
  std::string defaultLayoutName() const;

  std::string layoutName_;
  bool layoutNameGiven_ = false;
  std::string layoutError_;
  std::shared_ptr<View> view_;
  std::string title_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
  ViewController* parent_ = nullptr;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
};

}  // namespace ui
