/*
 * Implements a stack-based container controller. It builds a container view holding a content
 * area, a navigation bar and a toolbar, and it mirrors the stack into the bar as navigation items.
 * Every change to the stack funnels through syncBarItems and then showTop, which swaps the top
 * controller's view into the content area and relays out. Pushes and pops send will/did appearance
 * callbacks to the leaving and arriving controllers, but only when the container is in a window.
 * The bar's Back handler and the container view both hold a weak handle to alive_, so after the
 * controller is gone they do nothing.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/Screen.h"

namespace ui {

// The controller's own view: lays the bar, the content and the toolbar out
// whenever its size changes (rotation, presentation).
class NavigationController::ContainerView : public View {
 public:
  ContainerView(const Rect& frame, NavigationController& owner) : View(frame), owner_(&owner), alive_(owner.alive_) {}
  void layoutSubviews() override {
    // owner_ is a raw pointer; the alive_ check keeps a container view that outlives its
    // controller from calling into it.
    if (!alive_.expired()) owner_->layoutContent();
  }

 private:
  NavigationController* owner_;
  std::weak_ptr<int> alive_;
};

NavigationController::NavigationController() : ViewController(std::string()) {}

NavigationController::~NavigationController() {
  for (auto& c : stack_) c->setParentViewController(nullptr);
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : NavigationController() {
  if (root) {
    root->setParentViewController(this);
    stack_.push_back(std::move(root));
  }
}

std::shared_ptr<NavigationController> NavigationController::initWithRootViewController(
    std::shared_ptr<ViewController> root) {
  return std::make_shared<NavigationController>(std::move(root));
}

void NavigationController::loadView() {
  // The container starts at the main screen's size; later size changes reach layoutContent through
  // layoutSubviews.
  const Rect screen = Screen::mainScreen().bounds();
  auto view = std::make_shared<ContainerView>(Rect(0, 0, screen.width(), screen.height()), *this);
  view->setBackgroundColor(Color::blackColor());
  content_ = std::make_shared<View>();
  view->addSubview(content_);
  bar_ = std::make_shared<NavigationBar>();
  // The bar may outlive this controller, so the handler captures a weak handle and pops only while
  // alive_ still exists.
  bar_->setBackHandler([this, alive = std::weak_ptr<int>(alive_)] {
    if (!alive.expired()) popViewControllerAnimated(true);
  });
  view->addSubview(bar_);
  toolbar_ = std::make_shared<Toolbar>();
  toolbar_->setHidden(toolbarHidden_);
  view->addSubview(toolbar_);
  setView(view);
  syncBarItems();
  showTop();
}

NavigationBar* NavigationController::navigationBar() {
  // view() is called only for its effect before bar_ is read, because bar_ is set only in
  // loadView.
  view();
  return bar_.get();
}

Toolbar* NavigationController::toolbar() {
  view();
  return toolbar_.get();
}

ViewController* NavigationController::visibleViewController() const {
  ViewController* top = topViewController();
  return top && top->presentedViewController() ? top->presentedViewController() : top;
}

void NavigationController::layoutContent() {
  if (!isViewLoaded()) return;
  const Rect b = view()->bounds();
  // Example: bounds 320×480, bar shown, toolbar hidden gives content at y 44 with height 436;
  // std::max keeps the height from going negative on tiny bounds.
  const double top = barHidden_ ? 0 : NavigationBar::kHeight;
  const double bottom = toolbarHidden_ ? 0 : Toolbar::kHeight;
  bar_->setFrame({0, 0, b.width(), NavigationBar::kHeight});
  bar_->setHidden(barHidden_);
  toolbar_->setFrame({0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight});
  toolbar_->setHidden(toolbarHidden_);
  content_->setFrame({0, top, b.width(), std::max(0.0, b.height() - top - bottom)});
  // Only a top view that is already loaded is resized, so layout never forces a child's view to
  // load.
  if (auto* c = topViewController(); c && c->isViewLoaded()) c->view()->setFrame(content_->bounds());
  // Code reading the bars' item frames right after a change sees them placed.
  bar_->layoutIfNeeded();
  toolbar_->layoutIfNeeded();
}

void NavigationController::showTop() {
  if (!isViewLoaded()) return;
  // The subview list is copied first because removeFromSuperview changes the list being walked.
  for (auto& sub : std::vector<std::shared_ptr<View>>(content_->subviews())) sub->removeFromSuperview();
  layoutContent();
  if (auto* top = topViewController()) {
    auto v = top->view();
    v->setFrame(content_->bounds());
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    content_->addSubview(v);
  }
  refreshToolbar();
}

void NavigationController::syncBarItems() {
  // Before loadView there is no bar; loadView syncs the items itself.
  if (!bar_) return;
  std::vector<std::shared_ptr<NavigationItem>> items;
  for (auto& c : stack_) items.push_back(c->navigationItem());
  bar_->setItems(std::move(items));
}

void NavigationController::refreshToolbar() {
  if (!toolbar_) return;
  auto* top = topViewController();
  toolbar_->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<BarButtonItem>>{});
}

void NavigationController::pushViewController_animated(std::shared_ptr<ViewController> controller, bool animated) {
  if (!controller) return;
  // A controller that already has a parent or is being presented is refused silently.
  if (controller->parentViewController() || controller->presentingViewController()) return;
  auto old = stack_.empty() ? nullptr : stack_.back();
  // Measured before the push, because the appearance callbacks depend on whether the container was
  // on screen.
  const bool onScreen = isViewLoaded() && view()->window();
  controller->setParentViewController(this);
  stack_.push_back(controller);
  if (isViewLoaded()) controller->view();  // viewDidLoad comes before viewWillAppear
  if (onScreen && old) old->viewWillDisappear(animated);
  if (onScreen) controller->viewWillAppear(animated);
  syncBarItems();
  showTop();
  if (onScreen && old) old->viewDidDisappear(animated);
  if (onScreen) controller->viewDidAppear(animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  // The root is never popped: with fewer than two controllers this returns null.
  if (stack_.size() < 2) return nullptr;
  auto popped = popTo(stack_.size() - 1, animated);
  // popTo keeps only the bottom size−1 controllers here, so the returned list holds exactly the
  // old top.
  return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
  return popTo(1, animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController_animated(
    ViewController* controller, bool animated) {
  for (size_t i = 0; i < stack_.size(); ++i) {
    // keep is i+1 so the found controller stays on top; if it is already on top, popTo pops
    // nothing. A controller not in the stack gives an empty list.
    if (stack_[i].get() == controller) return popTo(i + 1, animated);
  }
  return {};
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popTo(size_t keep, bool animated) {
  // keep 0 would empty the stack and keep at or past the size has nothing to pop; both return an
  // empty list.
  if (keep == 0 || keep >= stack_.size()) return {};
  // The popped controllers are returned bottom first, in stack order.
  std::vector<std::shared_ptr<ViewController>> popped(stack_.begin() + static_cast<long>(keep), stack_.end());
  auto leaving = stack_.back();
  const bool onScreen = isViewLoaded() && view()->window();
  stack_.resize(keep);
  auto arriving = stack_.back();
  if (onScreen) {
    leaving->viewWillDisappear(animated);
    arriving->viewWillAppear(animated);
  }
  // Parents are cleared only after the will-callbacks, so the leaving controller still has its
  // parent inside viewWillDisappear.
  for (auto& c : popped) c->setParentViewController(nullptr);
  syncBarItems();
  showTop();
  if (onScreen) {
    leaving->viewDidDisappear(animated);
    arriving->viewDidAppear(animated);
  }
  return popped;
}

void NavigationController::setViewControllers_animated(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
  // The animated flag is ignored, and replacing the stack sends no appearance callbacks. Null
  // entries in the new list are skipped.
  for (auto& c : stack_) c->setParentViewController(nullptr);
  stack_.clear();
  for (auto& c : controllers) {
    if (!c) continue;
    c->setParentViewController(this);
    stack_.push_back(std::move(c));
  }
  syncBarItems();
  showTop();
}

void NavigationController::setNavigationBarHidden_animated(bool hidden, bool) {
  barHidden_ = hidden;
  layoutContent();
}

void NavigationController::setToolbarHidden_animated(bool hidden, bool) {
  toolbarHidden_ = hidden;
  layoutContent();
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  // Rotation decisions defer to the top controller, and fall back to the base behaviour when the
  // stack is empty.
  auto* top = topViewController();
  return top ? top->shouldAutorotateToInterfaceOrientation(o)
             : ViewController::shouldAutorotateToInterfaceOrientation(o);
}

bool NavigationController::shouldAutorotate() {
  auto* top = topViewController();
  return top ? top->shouldAutorotate() : true;
}

unsigned NavigationController::supportedInterfaceOrientations() {
  auto* top = topViewController();
  return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

}  // namespace ui
