// A long table: scrolling one wheel step and repainting, and reloading
// 10,000 rows.

#include <benchmark/benchmark.h>

#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace {

// Each cell is taken from the reuse queue under "row" and made only when none is free, so
// scrolling mostly refills existing cells.
class LongList : public ui::TableViewDataSource {
 public:
  explicit LongList(int rows) : rows_(rows) {}
  int tableView_numberOfRowsInSection(ui::TableView*, int) override { return rows_; }
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) override {
    auto cell = tv->dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = ui::TableViewCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle::Subtitle, "row");
    cell->textLabel()->setText("Movie number " + std::to_string(ip.row) + ".mkv");
    cell->detailTextLabel()->setText("1.2 GB  1920x1080");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }

 private:
  int rows_;
};

// At 52 points a row, the 480-point table shows about nine rows; the argument is the render scale,
// 1 or 2.
void BM_UiTableWheelStepRepaint(benchmark::State& state) {
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  LongList list(10000);
  auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 480));
  table->setRowHeight(52);
  table->setDataSource(&list);
  window->addSubview(table);
  const double scale = static_cast<double>(state.range(0));
  // The first full paint happens before timing, so each iteration measures only the repaint after
  // one 10-point step.
  window->renderChanges(scale);
  double dy = -10;
  for (auto _ : state) {
    if (!table->scrollWheel(0, dy)) dy = -dy;  // bounce between the ends
    benchmark::DoNotOptimize(window->renderChanges(scale));
  }
}
BENCHMARK(BM_UiTableWheelStepRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The table has no window, so only the reload is timed, with no painting.
void BM_UiTableReload10k(benchmark::State& state) {
  LongList list(10000);
  auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 480));
  table->setDataSource(&list);
  for (auto _ : state) table->reloadData();
}
BENCHMARK(BM_UiTableReload10k)->Unit(benchmark::kMicrosecond);

}  // namespace
