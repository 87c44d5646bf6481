/*
 * Checks how View keeps frame, bounds, centre and transform in step, how points and rects convert
 * through offsets, scrolled bounds and turns, how subviews are ordered, moved and refused, how tag
 * searches and hit tests pick a view, how autoresizing masks share a parent's size change, and
 * when layoutSubviews runs. Each test builds its own small tree with makeView and checks exact or
 * near values, so no state passes from one test to the next.
 */
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace {

using namespace ui;

// Arguments are the frame's origin and size in the parent's points.
std::shared_ptr<View> makeView(double x, double y, double w, double h) {
  return std::make_shared<View>(Rect(x, y, w, h));
}

// Worked numbers: frame (10,20,100,50) has centre (60,45); moving the centre to (100,100) puts the
// origin at (50,75); new 40x20 bounds keep that centre, so the origin becomes (100-20, 100-10) =
// (80,90), and the bounds origin (5,5) does not move the frame.
TEST(ViewGeometry, FrameBoundsAndCenterStayConsistent) {
  auto v = makeView(10, 20, 100, 50);
  EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
  EXPECT_EQ(v->center(), (Point{60, 45}));
  v->setCenter({100, 100});
  EXPECT_EQ(v->frame(), Rect(50, 75, 100, 50));
  v->setBounds(Rect(5, 5, 40, 20));  // grows about the centre; origin scrolls content
  EXPECT_EQ(v->frame(), Rect(80, 90, 40, 20));
  EXPECT_EQ(v->center(), (Point{100, 100}));
}

// Under a quarter turn the frame is the turned bounding box, so 200x30 bounds read as a 30x200
// frame; setting the frame afterwards sizes the bounds turned back, so a 30x150 frame gives 150x30
// bounds.
TEST(ViewGeometry, QuarterTurnSwapsTheFrameAndSettingTheFrameAfterwards) {
  // A slider turned upright and then placed by its frame, as screens do.
  auto v = makeView(0, 0, 200, 30);
  v->setTransform(AffineTransform::rotation(-M_PI / 2));
  Rect f = v->frame();
  EXPECT_NEAR(f.width(), 30, 1e-9);
  EXPECT_NEAR(f.height(), 200, 1e-9);
  v->setFrame(Rect(8, 0, 30, 150));
  EXPECT_NEAR(v->bounds().width(), 150, 1e-9);
  EXPECT_NEAR(v->bounds().height(), 30, 1e-9);
  f = v->frame();
  EXPECT_NEAR(f.x(), 8, 1e-9);
  EXPECT_NEAR(f.y(), 0, 1e-9);
  EXPECT_NEAR(f.height(), 150, 1e-9);
}

// Offsets add up through the chain: b's origin in root is (10+5, 20+5) = (15,25), so b's (1,2) is
// root's (16,27); a nil target converts to the top of the tree.
TEST(ViewGeometry, PointsConvertThroughOffsetsScrolledBoundsAndTurns) {
  auto root = makeView(0, 0, 320, 480);
  auto a = makeView(10, 20, 200, 200);
  auto b = makeView(5, 5, 100, 40);
  root->addSubview(a);
  a->addSubview(b);
  EXPECT_EQ(b->convertPoint_toView({1, 2}, root.get()), (Point{16, 27}));
  EXPECT_EQ(root->convertPoint_toView({16, 27}, b.get()), (Point{1, 2}));
  EXPECT_EQ(b->convertPoint_toView({0, 0}, nullptr), (Point{15, 25}));
  // Scrolling a's bounds moves what it shows the other way.
  a->setBounds(Rect(0, 10, 200, 200));
  // a's bounds origin moved down 10 shifts b up 10, from (15,25) to (15,15).
  EXPECT_EQ(b->convertPoint_toView({0, 0}, root.get()), (Point{15, 15}));
  // A quarter turn of b about its centre (55,25 in a): its top-left goes to the top-right.
  a->setBounds(Rect(0, 0, 200, 200));
  b->setTransform(AffineTransform::rotation(M_PI / 2));
  // b's top-left is (-50,-20) from its centre; the turn maps (x,y) to (-y,x), giving (20,-50), and
  // the centre (55,25) adds to make (75,-25).
  const Point p = b->convertPoint_toView({0, 0}, a.get());
  EXPECT_NEAR(p.x, 55 + 20, 1e-9);
  EXPECT_NEAR(p.y, 25 - 50, 1e-9);
  const Point back = a->convertPoint_toView(p, b.get());
  EXPECT_NEAR(back.x, 0, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);
  const Rect r = b->convertRect_toView(b->bounds(), a.get());
  EXPECT_NEAR(r.width(), 40, 1e-9);
  EXPECT_NEAR(r.height(), 100, 1e-9);
}

// Trace of the order string: add a, b gives ab; c at index 0 gives cab; d above c gives cdab; the
// later steps follow from each call's expected value.
TEST(ViewTree, AddInsertReorderAndRemove) {
  auto root = makeView(0, 0, 100, 100);
  auto a = makeView(0, 0, 1, 1), b = makeView(0, 0, 1, 1), c = makeView(0, 0, 1, 1), d = makeView(0, 0, 1, 1);
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubview_atIndex(c, 0);
  root->insertSubview_aboveSubview(d, c.get());
  auto order = [&] {
    std::string s;
    for (auto& v : root->subviews()) s += v == a ? 'a' : v == b ? 'b' : v == c ? 'c' : 'd';
    return s;
  };
  EXPECT_EQ(order(), "cdab");
  root->bringSubviewToFront(c.get());
  EXPECT_EQ(order(), "dabc");
  root->sendSubviewToBack(b.get());
  EXPECT_EQ(order(), "bdac");
  root->addSubview(b);  // re-adding moves it to the front
  EXPECT_EQ(order(), "dacb");
  root->insertSubview_belowSubview(b, d.get());
  EXPECT_EQ(order(), "bdac");
  // Moving a view to another parent takes it from the first.
  auto other = makeView(0, 0, 10, 10);
  other->addSubview(a);
  EXPECT_EQ(order(), "bdc");
  EXPECT_EQ(a->superview(), other.get());
  c->removeFromSuperview();
  EXPECT_EQ(order(), "bd");
  EXPECT_EQ(c->superview(), nullptr);
  // A view cannot go inside its own subtree.
  b->addSubview(root);
  EXPECT_EQ(root->superview(), nullptr);
  EXPECT_TRUE(b->isDescendantOfView(root.get()));
}

// a1 and b both carry tag 7; a1 wins because a's subtree is searched before b, the later sibling.
// Tag 0 matches root itself, whose tag was never set.
TEST(ViewTree, ViewWithTagSearchesDepthFirstFromItself) {
  auto root = makeView(0, 0, 10, 10);
  auto a = makeView(0, 0, 1, 1), a1 = makeView(0, 0, 1, 1), b = makeView(0, 0, 1, 1);
  a->setTag(1);
  a1->setTag(7);
  b->setTag(7);
  root->addSubview(a);
  a->addSubview(a1);
  root->addSubview(b);
  EXPECT_EQ(root->viewWithTag(7), a1.get());
  EXPECT_EQ(root->viewWithTag(1), a.get());
  EXPECT_EQ(root->viewWithTag(0), root.get());
  EXPECT_EQ(root->viewWithTag(99), nullptr);
}

TEST(ViewTree, WindowIsFoundFromAnyDescendantAndLeavingItDropsFocus) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto panel = makeView(0, 0, 100, 100);
  auto leaf = makeView(0, 0, 10, 10);
  panel->addSubview(leaf);
  EXPECT_EQ(leaf->window(), nullptr);
  window->addSubview(panel);
  EXPECT_EQ(leaf->window(), window.get());
  window->setFirstResponder(leaf.get());
  // Taking panel out takes leaf out of the window too, so the window drops leaf as first
  // responder.
  panel->removeFromSuperview();
  EXPECT_EQ(window->firstResponder(), nullptr);
}

TEST(HitTest, SkipsHiddenTransparentAndNonInteractiveViews) {
  auto root = makeView(0, 0, 200, 200);
  auto under = makeView(0, 0, 100, 100);
  auto over = makeView(0, 0, 100, 100);
  root->addSubview(under);
  root->addSubview(over);
  const Point p{50, 50};
  EXPECT_EQ(root->hitTest_withEvent(p, nullptr), over.get());  // later subviews are on top

  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<void()> undo;
  };
  // Each case is undone before the next, so each change is tested alone against a visible,
  // interactive over.
  const Case cases[] = {
      {"hidden", [&] { over->setHidden(true); }, [&] { over->setHidden(false); }},
      {"alpha below 0.01", [&] { over->setAlpha(0.009); }, [&] { over->setAlpha(1); }},
      {"interaction off", [&] { over->setUserInteractionEnabled(false); },
       [&] { over->setUserInteractionEnabled(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(root->hitTest_withEvent(p, nullptr), under.get());
    c.undo();
    EXPECT_EQ(root->hitTest_withEvent(p, nullptr), over.get());
  }
  // The cut-off lies between 0.009 and 0.01: 0.01 is still hit.
  over->setAlpha(0.01);  // faint but not gone
  EXPECT_EQ(root->hitTest_withEvent(p, nullptr), over.get());
}

TEST(HitTest, SubviewsOutsideTheirParentAndLabelsAreNotHit) {
  auto root = makeView(0, 0, 200, 200);
  auto parent = makeView(0, 0, 50, 50);
  auto outside = makeView(60, 0, 40, 40);  // sticks out of parent
  parent->addSubview(outside);
  root->addSubview(parent);
  // (70,10) lies in outside's frame but beyond parent's 50-point width, so the search never
  // reaches outside and root answers.
  EXPECT_EQ(root->hitTest_withEvent({70, 10}, nullptr), root.get());
  auto label = std::make_shared<Label>(Rect(0, 100, 100, 30));
  auto image = std::make_shared<ImageView>(Rect(100, 100, 50, 50));
  root->addSubview(label);
  root->addSubview(image);
  // Neither the label nor the image view takes the point; the hit falls through to root.
  EXPECT_EQ(root->hitTest_withEvent({10, 110}, nullptr), root.get());
  EXPECT_EQ(root->hitTest_withEvent({110, 110}, nullptr), root.get());
}

TEST(Autoresizing, SubviewsFollowTheirMaskWhenTheParentResizes) {
  struct Case {
    unsigned mask;
    Rect expected;  // child frame after the parent goes from 100x100 to 200x150
  };
  // The parent grows by 100 wide and 50 high. Two flexible parts share the change by their
  // lengths: top margin 10 and height 20 take 50/3 and 100/3; left margin 10 and right margin 70
  // split 100 as 12.5 and 87.5, so x becomes 22.5.
  const Case cases[] = {
      {ViewAutoresizingNone, Rect(10, 10, 20, 20)},
      {ViewAutoresizingFlexibleWidth, Rect(10, 10, 120, 20)},
      {ViewAutoresizingFlexibleLeftMargin, Rect(110, 10, 20, 20)},
      // Flexible parts share the change in proportion to their lengths.
      {ViewAutoresizingFlexibleHeight | ViewAutoresizingFlexibleTopMargin, Rect(10, 10 + 50.0 / 3, 20, 20 + 100.0 / 3)},
      {ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin, Rect(22.5, 10, 20, 20)},
      {ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight, Rect(10, 10, 120, 70)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    auto parent = makeView(0, 0, 100, 100);
    auto child = makeView(10, 10, 20, 20);
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrame(Rect(0, 0, 200, 150));
    const Rect f = child->frame();
    EXPECT_NEAR(f.x(), c.expected.x(), 1e-9);
    EXPECT_NEAR(f.y(), c.expected.y(), 1e-9);
    EXPECT_NEAR(f.width(), c.expected.width(), 1e-9);
    EXPECT_NEAR(f.height(), c.expected.height(), 1e-9);
  }
  // With autoresizesSubviews off, the child's flexible-width mask is ignored.
  auto parent = makeView(0, 0, 100, 100);
  auto child = makeView(10, 10, 20, 20);
  child->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  parent->setAutoresizesSubviews(false);
  parent->addSubview(child);
  parent->setFrame(Rect(0, 0, 200, 200));
  EXPECT_EQ(child->frame(), Rect(10, 10, 20, 20));
}

// Counts layout passes without laying anything out; the base constructors stay usable.
class CountingView : public View {
 public:
  using View::View;
  void layoutSubviews() override { ++layouts; }
  int layouts = 0;
};

TEST(ViewLayout, LayoutRunsOnceWhenAskedAndAfterAResize) {
  auto v = std::make_shared<CountingView>(Rect(0, 0, 10, 10));
  // A new view needs layout once; the second call finds nothing to do.
  v->layoutIfNeeded();
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 1);
  v->setFrame(Rect(0, 0, 20, 10));
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 2);
  // Only a change of size marks the view for layout; a move keeps the count at 2.
  v->setCenter({50, 50});  // moving is no resize
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 2);
  v->setNeedsLayout();
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 3);
}

}  // namespace
