/*
 * Implements the per-screen controller: it creates the view lazily from a named layout or as a
 * plain screen-sized view, forwards appearance callbacks to a container's visible child, presents
 * and dismisses controllers through the outermost container, rotates a window's interface and
 * registers itself with the application as first responder. Presentation forms a chain in which
 * each host owns its presented controller through a shared_ptr and the presented one keeps a raw
 * back-pointer, so the destructor and dismissal must clear those back-pointers.
 * visibleViewController and rotation walk the same path from the window's root: into a presented
 * controller when there is one, otherwise into a container's visible child.
 */
#include "platform/ui/ViewController.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>

#include "platform/base/Device.h"
#include "platform/base/Logger.h"
#include "platform/ui/AnimationClock.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

const base::Logger log("ui/controller");

constexpr double kPresentSeconds = 0.3;

// The orientation's enum value is the bit index; a value of 2 gives 1u << 2 = 4.
// rotateWindowToOrientation tests this against supportedInterfaceOrientations.
unsigned maskFor(InterfaceOrientation o) { return 1u << static_cast<unsigned>(o); }

}  // namespace

ViewController::ViewController() = default;

ViewController::ViewController(std::string layoutName) : layoutName_(std::move(layoutName)), layoutNameGiven_(true) {}

ViewController::~ViewController() {
  // The presented controller may outlive this host through other owners, so its back-pointer is
  // cleared rather than left pointing at freed memory.
  if (presented_) presented_->presenting_ = nullptr;
}

std::string ViewController::defaultLayoutName() const {
  // The class's own name, without its namespace.
  int status = 0;
  // typeid of *this gives the dynamic type, so a subclass gets its own name. The demangled buffer
  // is malloc'd and must be freed; if demangling fails, the mangled name is used.
  const char* mangled = typeid(*this).name();
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  const auto colon = name.rfind("::");
  if (colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

std::string ViewController::nibName() const {
  // An explicitly given name is returned as-is, even when empty, which means no layout.
  if (layoutNameGiven_) return layoutName_;
  const std::string name = defaultLayoutName();
  // The class-derived name is used only when the loader finds that layout; otherwise the result is
  // empty, and loadView leaves view_ null.
  return LayoutLoader::pathForLayout(name) ? name : std::string();
}

std::shared_ptr<View> ViewController::view() {
  // loadView may leave view_ null (no layout, or a failed load); view() then falls back to a plain
  // view at the origin sized to the main screen. viewDidLoad runs once per load, after either
  // path, and again if setView(nullptr) unloaded the view and it is accessed anew.
  if (!view_) {
    loadView();
    if (!view_) {
      const Rect screen = Screen::mainScreen().bounds();
      view_ = std::make_shared<View>(Rect(0, 0, screen.width(), screen.height()));
    }
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  // viewDidUnload fires only when a loaded view is replaced by null; swapping in another view, or
  // nulling an absent one, fires nothing.
  const bool unloading = view_ && !view;
  view_ = std::move(view);
  if (unloading) viewDidUnload();
}

void ViewController::loadView() {
  const std::string name = nibName();
  if (name.empty()) return;
  // Cleared first, so layoutError() reports only this attempt's failure.
  layoutError_.clear();
  auto root = LayoutLoader::loadLayout(name, *this, &layoutError_);
  if (!root) {
    log.error("%s", layoutError_.c_str());
    return;
  }
  view_ = std::move(root);
}

void ViewController::viewWillAppear(bool animated) {
  // A container's visible child hears of appearance changes only through these base calls, so an
  // override that skips them cuts the child off.
  if (auto* child = visibleChild()) child->viewWillAppear(animated);
}
void ViewController::viewDidAppear(bool animated) {
  if (auto* child = visibleChild()) child->viewDidAppear(animated);
}
void ViewController::viewWillDisappear(bool animated) {
  if (auto* child = visibleChild()) child->viewWillDisappear(animated);
}
void ViewController::viewDidDisappear(bool animated) {
  if (auto* child = visibleChild()) child->viewDidDisappear(animated);
}

void ViewController::setTitle(const std::string& title) {
  title_ = title;
  // navigationItem() creates the item on demand, so setting a title always creates it.
  navigationItem()->setTitle(title);
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItem() {
  // Seeded with the current title, so a title set before first access carries over.
  if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
  return navigationItem_;
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
  toolbarItems_ = std::move(items);
  // The toolbar is refreshed only when this is the top controller of its nearest navigation
  // controller.
  if (auto* nav = navigationController(); nav && nav->topViewController() == this) nav->refreshToolbar();
}

NavigationController* ViewController::navigationController() const {
  // Walks the parent chain nearest-first, skipping containers that are not navigation controllers.
  for (ViewController* p = parent_; p; p = p->parent_) {
    if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
  }
  return nullptr;
}

// --- Presentation -----------------------------------------------------------

void ViewController::placeAsWindowContent(View& view, Window& window) {
  // In landscape the bounds swap width and height so the rotated view covers the window. For
  // example, a 320x480 window in landscape gives bounds 480x320, rotated and centred at (160,
  // 240). addContentView registers the view so that Window::layoutSubviews re-places it when the
  // size changes.
  const InterfaceOrientation o = Application::sharedApplication().statusBarOrientation();
  const Rect wb = window.bounds();
  const bool landscape = o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
  view.setTransform(AffineTransform::rotation(rotationAngleFor(o)));
  view.setBounds({0, 0, landscape ? wb.height() : wb.width(), landscape ? wb.width() : wb.height()});
  view.setCenter({wb.midX(), wb.midY()});
  window.addContentView(view);
  view.layoutIfNeeded();
}

ViewController* ViewController::presentationHost() {
  // A controller inside a container presents through the outermost one.
  ViewController* host = this;
  while (host->parent_) host = host->parent_;
  return host;
}

void ViewController::presentModalViewController_animated(std::shared_ptr<ViewController> controller, bool animated) {
  presentViewController_animated_completion(std::move(controller), animated, nullptr);
}

void ViewController::presentViewController_animated_completion(std::shared_ptr<ViewController> controller,
                                                               bool animated, std::function<void()> completion) {
  if (!controller) return;
  ViewController* host = presentationHost();
  // A host presents one controller at a time; a second request is refused with a warning, not
  // queued.
  if (host->presented_) {
    log.warn("cannot present %s: %s already presents %s", controller->defaultLayoutName().c_str(),
             host->defaultLayoutName().c_str(), host->presented_->defaultLayoutName().c_str());
    return;
  }
  // A controller already presented, or held by a container, cannot be presented.
  if (controller->presenting_ || controller->parent_) {
    log.warn("cannot present %s: it is already shown", controller->defaultLayoutName().c_str());
    return;
  }
  // Uses the host view's window, else the key window; both may be absent, and the controller is
  // then linked and notified but not shown.
  Window* window = host->isViewLoaded() ? host->view_->window() : nullptr;
  if (!window) window = Window::keyWindow();

  // The links are set before view() loads the view, so viewDidLoad already sees
  // presentingViewController.
  host->presented_ = controller;
  controller->presenting_ = host;
  auto view = controller->view();
  host->viewWillDisappear(animated);
  controller->viewWillAppear(animated);
  if (window) {
    placeAsWindowContent(*view, *window);
    // The presented view goes on the window itself, above the host's view, which stays in place.
    window->addSubview(view);
    if (animated && AnimationClock::isPresented()) {
      // Slide up from the bottom edge of the screen.
      const Point end = view->center();
      // Starts one window-height below its final centre and slides to it. Without a presented
      // animation clock, the view simply appears at its place.
      view->setCenter({end.x, end.y + window->bounds().height()});
      View::animateWithDuration_animations(kPresentSeconds, [view, end] { view->setCenter(end); });
    }
  } else {
    log.warn("%s presented with no window to show it in", controller->defaultLayoutName().c_str());
  }
  host->viewDidDisappear(animated);
  controller->viewDidAppear(animated);
  // The completion runs synchronously, before any slide animation has finished.
  if (completion) completion();
}

void ViewController::dismissModalViewControllerAnimated(bool animated) {
  dismissViewControllerAnimated_completion(animated, nullptr);
}

void ViewController::dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion) {
  // The presenter dismisses what it presents; a presented controller (or
  // one inside it) dismisses itself.
  ViewController* host = nullptr;
  // Walking up from this, the first controller that presents something is the host; a presented
  // controller's presenter is the host. Calling this on a presenter dismisses what it presents;
  // calling it on a presented controller dismisses that controller.
  for (ViewController* c = this; c && !host; c = c->parent_) {
    if (c->presented_) {
      host = c;
    } else if (c->presenting_) {
      host = c->presenting_;
    }
  }
  if (!host) return;
  // Holds the host for the rest of the call in case a callback drops its last owner; this is empty
  // when the host is not held by a shared_ptr.
  auto keepHost = host->weak_from_this().lock();
  std::vector<std::shared_ptr<ViewController>> stack;
  // Collects the chain above the host, nearest first; the loops below run in reverse, topmost
  // first. For A presenting B presenting C, the stack is [B, C], so C and then B get
  // viewWillDisappear, and then A gets viewWillAppear.
  for (auto c = host->presented_; c; c = c->presented_) stack.push_back(c);
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    (*it)->viewWillDisappear(animated);
  }
  host->viewWillAppear(animated);
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    auto& c = *it;
    if (c->isViewLoaded() && c->view_->superview()) {
      auto view = c->view_;
      if (animated && AnimationClock::isPresented() && view->window()) {
        const Point start = view->center();
        // Slides down by one window height; the completion removes the view and restores its
        // centre, so a later presentation starts from the right place.
        const double drop = view->window()->bounds().height();
        View::animateWithDuration_animations_completion(
            kPresentSeconds,
            [view, start, drop] {
              view->setCenter({start.x, start.y + drop});
            },
            [view, start](bool) {
              view->removeFromSuperview();
              view->setCenter(start);
            });
      } else {
        view->removeFromSuperview();
      }
    }
    // Links are cut top-down; resetting presented_ drops this controller's ownership of the one
    // above, but the stack still holds every controller until return, so the did-disappear calls
    // reach live objects.
    c->presenting_ = nullptr;
    if (c->presented_) c->presented_.reset();
  }
  host->presented_.reset();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) (*it)->viewDidDisappear(animated);
  host->viewDidAppear(animated);
  if (completion) completion();
}

// --- Rotation ---------------------------------------------------------------

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  // A phone is not used upside down.
  return orientation != InterfaceOrientation::PortraitUpsideDown ||
         base::Device::current().kind() == base::Device::Kind::Pad;
}

unsigned ViewController::supportedInterfaceOrientations() {
  // A pad allows every orientation; any other device excludes upside-down portrait.
  return base::Device::current().kind() == base::Device::Kind::Pad
             ? InterfaceOrientationMaskAll
             : InterfaceOrientationMaskAll & ~InterfaceOrientationMaskPortraitUpsideDown;
}

InterfaceOrientation ViewController::interfaceOrientation() const {
  // Read from the application's status bar, so every controller reports the same orientation.
  return Application::sharedApplication().statusBarOrientation();
}

void ViewController::setRootViewController(Window& window, std::shared_ptr<ViewController> controller) {
  // The old root's view is removed and its slot cleared without disappear callbacks; the old
  // controller may be destroyed here if the window held its last reference. A null controller just
  // clears the root.
  if (std::shared_ptr<ViewController> old = window.rootViewController()) {
    if (old->isViewLoaded()) old->view_->removeFromSuperview();
    window.setRootViewControllerSlot(nullptr);
  }
  if (!controller) return;
  window.setRootViewControllerSlot(controller);
  auto view = controller->view();
  // A root controller appears without animation.
  controller->viewWillAppear(false);
  placeAsWindowContent(*view, window);
  window.addSubview(view);
  controller->viewDidAppear(false);
}

ViewController* ViewController::rootViewController(const Window& window) { return window.rootViewController().get(); }

ViewController* ViewController::visibleViewController(const Window& window) {
  ViewController* c = rootViewController(window);
  while (c) {
    // At each level a presented controller takes precedence over a container's visible child.
    if (c->presented_) {
      c = c->presented_.get();
    } else if (auto* child = c->visibleChild()) {
      c = child;
    } else {
      break;
    }
  }
  return c;
}

bool ViewController::rotateWindowToOrientation(Window& window, InterfaceOrientation orientation, double duration) {
  ViewController* visible = visibleViewController(window);
  // Unknown orientations are refused, and rotating to the current orientation is a no-op returning
  // false.
  if (!visible || orientation == InterfaceOrientation::Unknown) return false;
  const InterfaceOrientation from = Application::sharedApplication().statusBarOrientation();
  if (from == orientation) return false;
  // Keeps the visible controller alive through its own callbacks.
  auto keep = visible->weak_from_this().lock();
  if (!visible->shouldAutorotate() || !(visible->supportedInterfaceOrientations() & maskFor(orientation)) ||
      !visible->shouldAutorotateToInterfaceOrientation(orientation)) {
    return false;
  }
  // Every controller on screen, outermost first.
  std::vector<std::shared_ptr<ViewController>> shown;
  // Every controller on this path must be owned by a shared_ptr, since shared_from_this throws
  // std::bad_weak_ptr otherwise.
  for (ViewController* c = rootViewController(window); c;) {
    shown.push_back(c->shared_from_this());
    if (c->presented_) {
      c = c->presented_.get();
    } else {
      c = c->visibleChild();
    }
  }
  for (auto& c : shown) c->willRotateToInterfaceOrientation_duration(orientation, duration);
  // While the status-bar orientation changes, this window is made key; the previous key window is
  // then made key again.
  Window* key = Window::keyWindow();
  if (key != &window) window.makeKeyAndVisible();
  Application::sharedApplication().setStatusBarOrientation(orientation);
  if (key && key != &window) key->makeKeyAndVisible();
  // Top-level views are laid out for the new orientation between willRotate and willAnimate;
  // didRotate receives the old orientation.
  for (const auto& content : window.subviews()) content->layoutIfNeeded();
  for (auto& c : shown) c->willAnimateRotationToInterfaceOrientation_duration(orientation, duration);
  for (auto& c : shown) c->didRotateFromInterfaceOrientation(from);
  return true;
}

bool ViewController::becomeFirstResponder() {
  auto self = weak_from_this();
  // A controller not held by a shared_ptr has an expired weak_from_this and is refused.
  if (!canBecomeFirstResponder() || self.expired()) return false;
  Application::sharedApplication().setFirstResponderController(std::move(self));
  return true;
}

bool ViewController::resignFirstResponder() {
  if (!isFirstResponder()) return false;
  // An empty weak pointer clears the application's first responder.
  Application::sharedApplication().setFirstResponderController({});
  return true;
}

bool ViewController::isFirstResponder() const {
  return Application::sharedApplication().firstResponderController() == this;
}

}  // namespace ui
