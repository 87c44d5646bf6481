// Controllers: view loading, appearance callbacks around presentation and
// navigation, dismissal of presented stacks, rotation.

#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "tests/platform/ui/ControllerTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

using namespace ui;
using uitest::CallLog;

// A screen that logs its life cycle under a name.
class Screen : public ViewController {
 public:
  // The base gets an empty string; name_ only tags log entries, and log_ is a reference, so the
  // CallLog must outlive the screen, as the fixture's log does.
  Screen(std::string name, CallLog& log) : ViewController(std::string()), name_(std::move(name)), log_(log) {}
  // Logs before forwarding so "load" precedes "didLoad" in the log, and the base still makes the
  // view.
  void loadView() override {
    log_.add(name_ + ".load");
    ViewController::loadView();
  }
  void viewDidLoad() override { log_.add(name_ + ".didLoad"); }
  // Each appearance override logs before forwarding, so the log shows the order in which the base
  // class is told.
  void viewWillAppear(bool a) override {
    log_.add(name_ + ".willAppear");
    ViewController::viewWillAppear(a);
  }
  void viewDidAppear(bool a) override {
    log_.add(name_ + ".didAppear");
    ViewController::viewDidAppear(a);
  }
  void viewWillDisappear(bool a) override {
    log_.add(name_ + ".willDisappear");
    ViewController::viewWillDisappear(a);
  }
  void viewDidDisappear(bool a) override {
    log_.add(name_ + ".didDisappear");
    ViewController::viewDidDisappear(a);
  }
  // The rotation overrides only log, without calling the base; didRotate appends the integer value
  // of the orientation turned from.
  void willRotateToInterfaceOrientation_duration(InterfaceOrientation, double) override {
    log_.add(name_ + ".willRotate");
  }
  void didRotateFromInterfaceOrientation(InterfaceOrientation from) override {
    log_.add(name_ + ".didRotateFrom" + std::to_string(static_cast<int>(from)));
  }
  // Answers the public mask, so a test can narrow the allowed turns per screen.
  unsigned supportedInterfaceOrientations() override { return mask; }

  unsigned mask = InterfaceOrientationMaskAll;

 private:
  std::string name_;
  CallLog& log_;
};

// Supplies controllers, window and driver from ControllerFixture; make gives each Screen a
// reference to this fixture's log.
class ControllerTest : public uitest::ControllerFixture {
 protected:
  CallLog log;
  std::shared_ptr<Screen> make(const std::string& name) { return std::make_shared<Screen>(name, log); }
};

TEST_F(ControllerTest, ViewLoadsOnceOnFirstAccessAndUnloadsOnRequest) {
  auto a = make("a");
  EXPECT_FALSE(a->isViewLoaded());
  // The first view() call loads; the second returns the same view and logs nothing, so the log
  // holds exactly one load and didLoad.
  auto v = a->view();
  EXPECT_EQ(a->view(), v);
  EXPECT_EQ(log.joined(), "a.load,a.didLoad");
  struct Unloading : ViewController {
    int unloaded = 0;
    Unloading() : ViewController(std::string()) {}
    void viewDidUnload() override { ++unloaded; }
  } u;
  u.view();
  // Setting the view to null counts as an unload: viewDidUnload runs once and the view reads as
  // not loaded.
  u.setView(nullptr);
  EXPECT_FALSE(u.isViewLoaded());
  EXPECT_EQ(u.unloaded, 1);
}

TEST_F(ControllerTest, PresentingAndDismissingCallAppearanceInOrder) {
  auto root = make("root");
  controllers.showRoot(root);
  log.clear();
  auto modal = make("modal");
  controllers.present(*root, modal);
  // The new screen loads first; both will-callbacks come before either did-callback, each pair
  // with the leaving screen first.
  EXPECT_EQ(log.joined(),
            "modal.load,modal.didLoad,root.willDisappear,modal.willAppear,root.didDisappear,modal.didAppear");
  EXPECT_EQ(root->presentedViewController(), modal.get());
  EXPECT_EQ(modal->presentingViewController(), root.get());
  EXPECT_EQ(modal->view()->window(), window.get());
  // The presented view covers the window's whole 320x480.
  EXPECT_EQ(modal->view()->frame(), Rect(0, 0, 320, 480));

  log.clear();
  modal->dismissModalViewControllerAnimated(true);  // a presented screen dismisses itself
  EXPECT_EQ(log.joined(), "modal.willDisappear,root.willAppear,modal.didDisappear,root.didAppear");
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(modal->presentingViewController(), nullptr);
  EXPECT_EQ(modal->view()->window(), nullptr);
}

TEST_F(ControllerTest, DismissingFromThePresenterClosesTheWholeStack) {
  auto root = make("root");
  controllers.showRoot(root);
  auto a = make("a"), b = make("b");
  controllers.present(*root, a);
  controllers.present(*a, b);
  log.clear();
  root->dismissModalViewControllerAnimated(false);
  // Disappearing screens are told top down, b before a, before the presenter reappears.
  EXPECT_EQ(log.joined(),
            "b.willDisappear,a.willDisappear,root.willAppear,b.didDisappear,a.didDisappear,root.didAppear");
  EXPECT_EQ(a->view()->window(), nullptr);
  EXPECT_EQ(b->view()->window(), nullptr);
  EXPECT_EQ(a->presentedViewController(), nullptr);
  // The presenter may present again.
  controllers.present(*root, b);
  EXPECT_EQ(root->presentedViewController(), b.get());
}

TEST_F(ControllerTest, PresentingWhilePresentingIsRefused) {
  auto root = make("root");
  controllers.showRoot(root);
  auto a = make("a"), b = make("b");
  controllers.present(*root, a);
  // root already presents a, so this call is ignored, and b's view is never loaded.
  controllers.present(*root, b);
  EXPECT_EQ(root->presentedViewController(), a.get());
  EXPECT_FALSE(b->isViewLoaded());
}

TEST_F(ControllerTest, NavigationPushPopAndBackButton) {
  auto first = make("first");
  first->setTitle("Library");
  auto nav = NavigationController::initWithRootViewController(first);
  controllers.showRoot(nav);
  EXPECT_EQ(log.joined(), "first.load,first.didLoad,first.willAppear,first.didAppear");
  EXPECT_EQ(first->navigationController(), nav.get());
  EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);  // nothing to go back to
  // Converted to window coordinates: the content starts under the 44-point bar and takes the
  // remaining 480 - 44 = 436 points.
  EXPECT_EQ(first->view()->convertRect_toView(first->view()->bounds(), nullptr),
            Rect(0, 44, 320, 436));  // under the bar

  log.clear();
  auto second = make("second");
  second->setTitle("Folder");
  controllers.push(*nav, second);
  EXPECT_EQ(log.joined(),
            "second.load,second.didLoad,first.willDisappear,second.willAppear,first.didDisappear,second.didAppear");
  EXPECT_EQ(nav->topViewController(), second.get());
  EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Folder");
  EXPECT_EQ(first->view()->window(), nullptr);

  log.clear();
  // tapBack is true only when a Back button exists and the tap reached it.
  ASSERT_TRUE(controllers.tapBack(*nav));
  EXPECT_EQ(log.joined(), "second.willDisappear,first.willAppear,second.didDisappear,first.didAppear");
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(second->parentViewController(), nullptr);
  EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Library");
  // With one controller left, popping returns null and keeps the stack at its root.
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);  // the root stays
}

TEST_F(ControllerTest, ScreenInsideANavigationControllerPresentsThroughIt) {
  auto root = make("root");
  auto nav = NavigationController::initWithRootViewController(root);
  controllers.showRoot(nav);
  auto modal = make("modal");
  // root sits in a navigation controller, so the navigation controller becomes the presenter.
  controllers.present(*root, modal);
  EXPECT_EQ(modal->presentingViewController(), nav.get());
  log.clear();
  // The presented screen's own navigation controller dismisses through its parent.
  auto inner = make("inner");
  auto innerNav = NavigationController::initWithRootViewController(inner);
  // Dismissed first because a second present while one is shown would be refused.
  modal->dismissModalViewControllerAnimated(false);
  controllers.present(*root, innerNav);
  log.clear();
  // inner's dismissal goes through innerNav to nav, the presenter, and only inner and root are
  // told.
  inner->dismissModalViewControllerAnimated(true);
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_EQ(log.joined(), "inner.willDisappear,root.willAppear,inner.didDisappear,root.didAppear");
}

TEST_F(ControllerTest, ToolbarShowsTheTopControllersItems) {
  auto root = make("root");
  auto nav = NavigationController::initWithRootViewController(root);
  controllers.showRoot(nav);
  int taps = 0;
  auto save =
      BarButtonItem::initWithBarButtonSystemItem_action(BarButtonSystemItem::Save, [&](BarButtonItem*) { ++taps; });
  root->setToolbarItems(
      {BarButtonItem::initWithBarButtonSystemItem_action(BarButtonSystemItem::FlexibleSpace, nullptr), save});
  nav->setToolbarHidden(false);
  // The toolbar takes another 44 points at the bottom: 480 - 44 - 44 = 392.
  EXPECT_EQ(root->view()->convertRect_toView(root->view()->bounds(), nullptr), Rect(0, 44, 320, 392));
  View* button = save->barView().get();
  ASSERT_EQ(button->superview(), nav->toolbar());
  EXPECT_NEAR(button->frame().maxX(), 314, 0.5);  // pushed to the right edge by the flexible space
  EXPECT_TRUE(driver.tap(button));
  save->setEnabled(false);
  // A tap on the disabled item does not count, so taps stays at 1.
  driver.tap(button);
  EXPECT_EQ(taps, 1);
}

// mask is the top screen's allowed set, to the target orientation, and turns says whether the
// window should turn.
struct RotationCase {
  const char* name;
  unsigned mask;
  InterfaceOrientation to;
  bool turns;
};

class RotationTest : public ControllerTest, public ::testing::WithParamInterface<RotationCase> {};

// top is pushed over root, so the visible controller is top, and only its mask is varied.
TEST_P(RotationTest, TurnsOnlyWhenTheVisibleControllerAllows) {
  const auto& c = GetParam();
  auto root = make("root");
  auto top = make("top");
  top->mask = c.mask;
  auto nav = NavigationController::initWithRootViewController(root);
  controllers.showRoot(nav);
  controllers.push(*nav, top);
  log.clear();
  EXPECT_EQ(ViewController::rotateWindowToOrientation(*window, c.to), c.turns);
  if (c.turns) {
    EXPECT_EQ(log.joined(), "top.willRotate,top.didRotateFrom1");
    EXPECT_EQ(top->interfaceOrientation(), c.to);
    // Turned to landscape, the navigation view's bounds swap to 480x320.
    EXPECT_EQ(nav->view()->bounds().size, (Size{480, 320}));
  } else {
    EXPECT_EQ(log.joined(), "");
    EXPECT_EQ(top->interfaceOrientation(), InterfaceOrientation::Portrait);
  }
}

// upsideDownOnPhone allows every orientation yet expects no turn, so the mask alone does not
// decide; the last argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P(Masks, RotationTest,
                         ::testing::Values(RotationCase{"allowed", InterfaceOrientationMaskAll,
                                                        InterfaceOrientation::LandscapeLeft, true},
                                           RotationCase{"portraitOnly", InterfaceOrientationMaskPortrait,
                                                        InterfaceOrientation::LandscapeLeft, false},
                                           RotationCase{"upsideDownOnPhone", InterfaceOrientationMaskAll,
                                                        InterfaceOrientation::PortraitUpsideDown, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, PresentedViewTakesTheTurnedWindowShape) {
  auto root = make("root");
  controllers.showRoot(root);
  // Turned before presenting, the modal's bounds are landscape while its frame, in window
  // coordinates, stays 320x480.
  ASSERT_TRUE(ViewController::rotateWindowToOrientation(*window, InterfaceOrientation::LandscapeRight));
  auto modal = make("modal");
  controllers.present(*root, modal);
  EXPECT_EQ(modal->view()->bounds().size, (Size{480, 320}));
  EXPECT_EQ(modal->view()->frame(), Rect(0, 0, 320, 480));  // turned to cover the window
}

// Counts the layouts of a screen's content.
class CountingView : public View {
 public:
  int layouts = 0;
  void layoutSubviews() override { ++layouts; }
};

TEST_F(ControllerTest, AWindowSizeChangeLaysItsScreensOutAgain) {
  auto root = make("root");
  controllers.showRoot(root);
  auto content = std::make_shared<CountingView>();
  // Flexible width and height keep content matched to the root view's bounds through the resize.
  content->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  content->setFrame(root->view()->bounds());
  root->view()->addSubview(content);
  auto modal = make("modal");
  controllers.present(*root, modal);
  window->layoutIfNeeded();
  // Counted after layoutIfNeeded, so only passes caused by the resize raise the count.
  const int before = content->layouts;

  window->setFrame({0, 0, 600, 400});
  window->layoutIfNeeded();
  EXPECT_EQ(root->view()->bounds().size, (Size{600, 400}));
  EXPECT_EQ(modal->view()->bounds().size, (Size{600, 400}));
  EXPECT_EQ(content->frame().size, (Size{600, 400}));
  EXPECT_GT(content->layouts, before);

  // Turned, the new size is laid out turned.
  ASSERT_TRUE(ViewController::rotateWindowToOrientation(*window, InterfaceOrientation::LandscapeRight));
  // While turned, a 300x500 window frame gives 500x300 bounds.
  window->setFrame({0, 0, 300, 500});
  window->layoutIfNeeded();
  EXPECT_EQ(modal->view()->bounds().size, (Size{500, 300}));
  EXPECT_EQ(modal->view()->frame(), Rect(0, 0, 300, 500));
}

TEST(WindowRoot, TheWindowKeepsItsRootControllerAndLetsItGoWithIt) {
  CallLog log;
  std::weak_ptr<ViewController> gone;
  {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto root = std::make_shared<Screen>("root", log);
    gone = root;
    ViewController::setRootViewController(*window, root);
    // The test's only strong reference goes, so the window's hold is all that keeps root alive.
    root.reset();
    ASSERT_FALSE(gone.expired()) << "the window holds its root";
    EXPECT_EQ(ViewController::rootViewController(*window), gone.lock().get());
    auto next = std::make_shared<Screen>("next", log);
    // Replacing the root releases the old one, which expires at once.
    ViewController::setRootViewController(*window, next);
    EXPECT_TRUE(gone.expired()) << "a new root replaces the old one";
    EXPECT_EQ(next->view()->superview(), window.get());
    // At the end of the scope both next and the window are destroyed; gone shows the root went
    // with the window.
    gone = next;
  }
  EXPECT_TRUE(gone.expired()) << "the root goes with its window, with nothing cleared by hand";
}

}  // namespace

namespace {

using namespace ui;

// A bar that paints its own background, as skinned screens do.
class PaintedBar : public NavigationBar {
 public:
  // Overrides drawRect without calling the base, so only the count runs when the bar is drawn.
  int paints = 0;
  void drawRect(const Rect&) override { ++paints; }
};

class BarTest : public uitest::ControllerFixture {};

TEST_F(BarTest, StandaloneBarShowsItemsAndPopsOnBack) {
  auto bar = std::make_shared<PaintedBar>();
  bar->setFrame({0, 0, 320, 44});
  window->addSubview(bar);
  auto home = std::make_shared<NavigationItem>("Home");
  auto detail = std::make_shared<NavigationItem>("Details");
  auto back = std::make_shared<Button>(Rect(0, 0, 85, 34));
  int backs = 0;
  // A null target with a lambda action; the lambda counts Touch Up Inside events.
  back->addTarget_action_forControlEvents(
      nullptr, [&](Control*, Event*) { ++backs; }, ControlEventTouchUpInside);
  bar->setItems({home});
  // With two items on the bar, a Back button shows; tapping it pops detail and the bar titles the
  // item below.
  bar->pushNavigationItem_animated(detail, false);
  ASSERT_NE(bar->backButton(), nullptr);  // an item lies below: a Back button shows
  ASSERT_TRUE(driver.tap(bar->backButton()));
  EXPECT_EQ(bar->topItem(), home.get());
  EXPECT_EQ(bar->titleLabel()->text(), "Home");
  // A left item replaces the Back button and takes the taps.
  bar->pushNavigationItem_animated(detail, false);
  // Set after the push, the left item still replaces the shown Back button, so the bar follows
  // item changes live, as the retitle below does too.
  detail->setLeftBarButtonItem(BarButtonItem::initWithCustomView(back));
  EXPECT_EQ(bar->backButton(), nullptr);
  EXPECT_EQ(bar->leftView(), back.get());
  EXPECT_TRUE(driver.tap(back.get()));
  EXPECT_EQ(backs, 1);
  detail->setTitle("Renamed");
  EXPECT_EQ(bar->titleLabel()->text(), "Renamed");
  // The subclass's drawing replaces the bar's own.
  window->renderChanges(1);
  EXPECT_GT(bar->paints, 0);
}

TEST_F(BarTest, NavigationScreenRendersAsOneClearPicture) {
  struct Page : ViewController {
    Page() : ViewController(std::string()) {}
    // White at 0.95 is 0.95 x 255 = 242.25, read back as 242 within the tolerance of 3.
    void viewDidLoad() override { view()->setBackgroundColor(Color::colorWithWhite_alpha(0.95, 1)); }
  };
  auto first = std::make_shared<Page>();
  first->setTitle("Library");
  auto nav = NavigationController::initWithRootViewController(first);
  controllers.showRoot(nav);
  auto second = std::make_shared<Page>();
  second->setTitle("Movies");
  second->navigationItem()->setRightBarButtonItem(
      BarButtonItem::initWithBarButtonSystemItem_action(BarButtonSystemItem::Edit, nullptr));
  second->setToolbarItems(
      {BarButtonItem::initWithTitle_style_action("Sort", BarButtonItemStyle::Bordered, nullptr),
       BarButtonItem::initWithBarButtonSystemItem_action(BarButtonSystemItem::FlexibleSpace, nullptr),
       BarButtonItem::initWithTitle_style_action("Refresh", BarButtonItemStyle::Bordered, nullptr)});
  controllers.push(*nav, second);
  nav->setToolbarHidden(false);
  // At scale 2 each point is two pixels: the box 260..380 x 20..70 is points 130..190 x 10..35,
  // centred in the 44-point bar, and pixel (320,400) is point (160,200) on the page.
  uitest::SurfacePtr s(Renderer::renderToSurface(*window, 2));
  // Title text in the middle of the bar, light page below it.
  EXPECT_GT(uitest::countInked(s.get(), 260, 20, 380, 70, 16), 0);
  auto page = uitest::pixelAt(s.get(), 320, 400);
  EXPECT_TRUE(uitest::near(page, {242, 242, 242, 255}, 3));
  // When the PETREL_KEEP_PNG environment variable is set, the picture is written into that
  // directory.
  if (const char* keep = std::getenv("PETREL_KEEP_PNG")) driver.writePNG(std::string(keep) + "/navigation.png", 2);
}

}  // namespace
