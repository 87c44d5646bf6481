// The animation blocks of View. Property setters change the model at once,
// so code reading a value right after a commit sees the final one; what is
// left is telling the completion handlers when the animation is over: after
// its duration when a window shows it, else at once (on the next turn of the
// main loop, so a handler never runs inside the commit).

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/AnimationClock.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

// The settings of one open beginAnimations block, gathered until its commit; by default 0.2 s and
// no delay.
struct Block {
  std::string name;
  double duration = 0.2;
  double delay = 0;
  std::function<void(const std::string&, bool)> didStop;
};

// A stack, so nested blocks commit innermost first.
std::vector<Block>& openBlocks() {
  static std::vector<Block> blocks;
  return blocks;
}

bool animationsEnabled = true;
bool presented = false;

// Runs fn at once when there is no main loop; waits the full time only when presented, the time is
// positive and animations are on; otherwise posts it to the next turn of the loop.
void finish(std::function<void()> fn, double seconds) {
  base::RunLoop* loop = base::RunLoop::main();
  if (!loop) {
    fn();
    return;
  }
  if (presented && seconds > 0 && animationsEnabled) {
    // Seconds to microseconds: 0.25 becomes 250000.
    loop->dispatchAfter(std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6)), std::move(fn));
  } else {
    loop->post(std::move(fn));
  }
}

}  // namespace

// ---- the picture of animations ----

namespace {

// A view's on-screen alpha and centre at its first change inside a block.
struct Captured {
  std::weak_ptr<View> view;
  double alpha;
  Point center;
};

// One running interpolation; start is in run-loop seconds and may lie in the future when a delay
// was given.
struct Track {
  std::weak_ptr<View> view;
  double fromAlpha, toAlpha;
  Point fromCenter, toCenter;
  double start, duration;
};

// One list per open animation block, pushed and popped alongside openBlocks.
std::vector<std::vector<Captured>>& captures() {
  static std::vector<std::vector<Captured>> c;
  return c;
}

std::vector<Track>& tracks() {
  static std::vector<Track> t;
  return t;
}

std::shared_ptr<base::Timer>& frameTimer() {
  static std::shared_ptr<base::Timer> t;
  return t;
}

double nowSeconds() {
  base::RunLoop* loop = base::RunLoop::main();
  return loop ? loop->now().count() / 1e6 : 0;
}

void stopFrames() {
  if (frameTimer()) frameTimer()->invalidate();
  frameTimer().reset();
}

void ensureFrames() {
  base::RunLoop* loop = base::RunLoop::main();
  if (!loop || frameTimer() || tracks().empty()) return;
  // 16667 µs gives about 60 frames a second; tick stops this timer once no tracks remain.
  frameTimer() = loop->scheduleTimer(std::chrono::microseconds(16667), true,
                                     [](base::Timer&) { AnimationClock::tick(nowSeconds()); });
}

}  // namespace

void AnimationClock::setPresented(bool onScreen) {
  presented = onScreen;
  // Going off screen snaps every running animation to its end.
  if (!onScreen) finishAll();
}

bool AnimationClock::isPresented() { return presented; }

void AnimationClock::willChange(View& view) {
  // Captures only when presented, animations are on and a block is open.
  const bool capturing = presented && animationsEnabled && !captures().empty();
  auto& running = tracks();
  if (!capturing) {
    // A change outside an animation block ends the view's animation.
    for (size_t i = 0; i < running.size(); ++i) {
      if (running[i].view.lock().get() == &view) {
        running.erase(running.begin() + static_cast<long>(i));
        // The same reset tick uses at the end, so the view shows its model values at once.
        view.setPresentation(-1, nullptr);
        break;
      }
    }
    return;
  }
  auto self = view.weak_from_this();
  // weak_from_this is empty for a view not owned by a shared_ptr.
  if (self.expired()) return;  // not shared: nothing can track it
  auto& block = captures().back();
  for (const Captured& c : block) {
    // Only the first change in a block is recorded, so the start stays the pre-block value.
    if (c.view.lock().get() == &view) return;
  }
  // Start from what is on screen now, which may be mid-animation.
  block.push_back({self, view.presentationAlpha(), view.presentationCenter()});
}

void AnimationClock::beginBlock() { captures().emplace_back(); }

void AnimationClock::commitBlock(double duration, double delay) {
  if (captures().empty()) return;
  std::vector<Captured> block = std::move(captures().back());
  captures().pop_back();
  const double start = nowSeconds() + std::max(0.0, delay);
  for (const Captured& c : block) {
    auto view = c.view.lock();
    if (!view) continue;
    auto& running = tracks();
    running.erase(std::remove_if(running.begin(), running.end(), [&](const Track& t) { return t.view.lock() == view; }),
                  running.end());
    if (c.alpha == view->alpha() && c.center == view->center()) continue;
    // Zero duration with zero delay means the change simply shows at once.
    if (duration <= 0 && delay <= 0) continue;
    // The 1e-6 floor keeps tick from dividing by zero when only a delay was given.
    running.push_back({view, c.alpha, view->alpha(), c.center, view->center(), start, std::max(duration, 1e-6)});
    view->setPresentation(c.alpha, &c.center);
  }
  ensureFrames();
}

void AnimationClock::tick(double seconds) {
  auto& running = tracks();
  for (size_t i = 0; i < running.size();) {
    Track& t = running[i];
    auto view = t.view.lock();
    if (!view) {
      running.erase(running.begin() + static_cast<long>(i));
      continue;
    }
    // Before the start, f clamps to 0, so the view holds its starting values during the delay.
    const double f = std::clamp((seconds - t.start) / t.duration, 0.0, 1.0);
    if (f >= 1) {
      view->setPresentation(-1, nullptr);
      running.erase(running.begin() + static_cast<long>(i));
      continue;
    }
    // Smoothstep: f = 0.5 gives e = 0.5, f = 0.25 gives 0.15625.
    const double e = f * f * (3 - 2 * f);  // ease in, ease out
    const Point c{t.fromCenter.x + (t.toCenter.x - t.fromCenter.x) * e,
                  t.fromCenter.y + (t.toCenter.y - t.fromCenter.y) * e};
    view->setPresentation(t.fromAlpha + (t.toAlpha - t.fromAlpha) * e, &c);
    ++i;
  }
  if (running.empty()) stopFrames();
}

size_t AnimationClock::activeCount() { return tracks().size(); }

void AnimationClock::finishAll() {
  // Works on a moved-out list, so tracks() is already empty while presentations are reset.
  auto running = std::move(tracks());
  tracks().clear();
  for (const Track& t : running) {
    if (auto v = t.view.lock()) v->setPresentation(-1, nullptr);
  }
  stopFrames();
}

void View::beginAnimations_context(const std::string& name, void*) {
  Block block;
  block.name = name;
  openBlocks().push_back(std::move(block));
  AnimationClock::beginBlock();
}

void View::setAnimationDuration(double seconds) {
  if (!openBlocks().empty()) openBlocks().back().duration = seconds;
}

void View::setAnimationDelay(double seconds) {
  if (!openBlocks().empty()) openBlocks().back().delay = seconds;
}

void View::setAnimationDidStopHandler(std::function<void(const std::string& name, bool finished)> handler) {
  if (!openBlocks().empty()) openBlocks().back().didStop = std::move(handler);
}

void View::commitAnimations() {
  if (openBlocks().empty()) return;
  Block block = std::move(openBlocks().back());
  openBlocks().pop_back();
  AnimationClock::commitBlock(block.duration, block.delay);
  if (!block.didStop) return;
  auto handler = std::move(block.didStop);
  std::string name = block.name;
  // The handler always gets finished = true, after duration plus delay.
  finish([handler = std::move(handler), name] { handler(name, true); }, block.duration + block.delay);
}

void View::animateWithDuration_animations(double seconds, const std::function<void()>& animations) {
  animateWithDuration_animations_completion(seconds, animations, {});
}

void View::animateWithDuration_animations_completion(double seconds, const std::function<void()>& animations,
                                                     std::function<void(bool finished)> completion) {
  beginAnimations_context("", nullptr);
  setAnimationDuration(seconds);
  if (completion) {
    setAnimationDidStopHandler(
        [completion = std::move(completion)](const std::string&, bool finished) { completion(finished); });
  }
  if (animations) animations();
  commitAnimations();
}

// When off, willChange captures nothing, so changes show at once and handlers run on the next
// turn.
void View::setAnimationsEnabled(bool enabled) { animationsEnabled = enabled; }
bool View::areAnimationsEnabled() { return animationsEnabled; }

}  // namespace ui
