// Drawing costs of the interface layer: a whole window, a small repaint,
// text measurement and a blurred shadow.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SelfTestTree.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/Window.h"

namespace {

// The self-test tree is built to the window's 320×480 size, and every benchmark here paints that
// same tree.
std::shared_ptr<ui::Window> makeWindow() {
  auto w = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  w->addSubview(ui::SelfTestTree::build({320, 480}));
  return w;
}

void BM_UiFullWindowRepaint(benchmark::State& state) {
  auto w = makeWindow();
  const double scale = static_cast<double>(state.range(0));
  for (auto _ : state) {
    // Without forcing a full repaint, every render after the first would find nothing changed;
    // scale 2 paints four times the pixels of scale 1.
    w->setNeedsFullRepaint();
    benchmark::DoNotOptimize(w->renderChanges(scale));
  }
}
BENCHMARK(BM_UiFullWindowRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_UiLabelTextChangeRepaint(benchmark::State& state) {
  auto w = makeWindow();
  // The first paint is done before timing, and the counter gives every setText a new string, so
  // each iteration repaints only a real text change.
  w->renderChanges(2);
  // The cast requires the view tagged 1 in the self-test tree to be a Label.
  auto* label = static_cast<ui::Label*>(w->viewWithTag(1));
  int n = 0;
  for (auto _ : state) {
    label->setText("Taps: " + std::to_string(++n));
    benchmark::DoNotOptimize(w->renderChanges(2));
  }
}
BENCHMARK(BM_UiLabelTextChangeRepaint)->Unit(benchmark::kMicrosecond);

void BM_UiMeasureText(benchmark::State& state) {
  const ui::Font font = ui::Font::systemFontOfSize(15);
  for (auto _ : state) {
    // Wrapping is bounded at 300 points wide, so this sentence wraps onto several lines, as a long
    // subtitle would.
    benchmark::DoNotOptimize(ui::sizeWithFont_constrainedToSize_lineBreakMode(
        "A subtitle line that wraps over two lines of the player", font, {300, 1000}, ui::LineBreakMode::WordWrap));
  }
}
BENCHMARK(BM_UiMeasureText)->Unit(benchmark::kMicrosecond);

void BM_UiShadowedLabel(benchmark::State& state) {
  auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, 600, 60));
  label->setText("A subtitle with a soft shadow");
  label->setBackgroundColor(ui::Color::clearColor());
  label->layer().setShadowColor(ui::Color::blackColor());
  label->layer().setShadowOpacity(1);
  label->layer().setShadowOffset({2, 2});
  label->layer().setShadowRadius(4);
  for (auto _ : state) {
    // Each iteration renders at scale 2 and destroys its surface at once, so surfaces do not pile
    // up across iterations.
    cairo_surface_t* s = ui::Renderer::renderToSurface(*label, 2);
    cairo_surface_destroy(s);
  }
}
BENCHMARK(BM_UiShadowedLabel)->Unit(benchmark::kMicrosecond);

}  // namespace
