/*
 * Drives view controllers and standard controls from tests: screens are shown, presented and
 * pushed by calling the controllers directly, unanimated and followed by driver_.runPending(),
 * while alerts, sheets, pickers and table rows are answered through taps and drags sent by the
 * TestDriver. Each answering call returns false as soon as a view it needs is missing, and
 * otherwise the result of its last tap or whether the picked row was reached.
 */
#include "platform/ui/ControllerDriver.h"

#include <functional>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ui {

void ControllerDriver::showRoot(std::shared_ptr<ViewController> controller) {
  ViewController::setRootViewController(driver_.window(), std::move(controller));
  driver_.runPending();
}

void ControllerDriver::present(ViewController& presenter, std::shared_ptr<ViewController> controller) {
  presenter.presentModalViewController_animated(std::move(controller), false);
  driver_.runPending();
}

void ControllerDriver::push(NavigationController& nav, std::shared_ptr<ViewController> controller) {
  nav.pushViewController_animated(std::move(controller), false);
  driver_.runPending();
}

bool ControllerDriver::tapBack(NavigationController& nav) {
  View* back = nav.navigationBar()->backButton();
  return back && driver_.tap(back);
}

bool ControllerDriver::answerAlert(int index) {
  AlertView* alert = AlertView::visibleAlert();
  Button* button = alert ? alert->buttonAtIndex(index) : nullptr;
  return button && driver_.tap(button);
}

bool ControllerDriver::answerActionSheet(int index) {
  ActionSheet* sheet = ActionSheet::visibleSheet();
  Button* button = sheet ? sheet->buttonAtIndex(index) : nullptr;
  return button && driver_.tap(button);
}

bool ControllerDriver::pickRow(PickerView& picker, int row, int component) {
  // A picker outside a window cannot be touched, and an out-of-range row could never be reached.
  if (!picker.window() || row < 0 || row >= picker.numberOfRowsInComponent(component)) return false;
  // Drag the wheel by the distance between the row and the band, a screen
  // at a time when the row is far.
  for (int guard = 0; guard < 1000 && picker.selectedRowInComponent(component) != row; ++guard) {
    const Rect target = picker.rectForRow_inComponent(row, component);
    const Rect band = picker.rectForRow_inComponent(picker.selectedRowInComponent(component), component);
    // The drag runs from midY - dy/2 to midY + dy/2, so clamping to half the height minus 4 keeps
    // both ends inside the picker. Example: height 216 gives a limit of 104; a row 500 points
    // below the band clamps dy to -104, dragging from midY + 52 up to midY - 52.
    const double limit = picker.bounds().height() / 2 - 4;
    const double dy = std::clamp(band.midY() - target.midY(), -limit, limit);
    const Point start{band.midX(), picker.bounds().midY() - dy / 2};
    driver_.dragInView(&picker, start, {start.x, start.y + dy}, 6);
  }
  return picker.selectedRowInComponent(component) == row;
}

bool ControllerDriver::tapRow(TableView& table, IndexPath indexPath) {
  // Scrolls first so the row is in view before its cell is looked up and tapped.
  table.scrollToRowAtIndexPath_atScrollPosition_animated(indexPath, TableViewScrollPosition::None, false);
  TableViewCell* cell = table.cellForRowAtIndexPath(indexPath);
  return cell && driver_.tap(cell);
}

bool ControllerDriver::swipeDelete(TableView& table, IndexPath indexPath) {
  table.scrollToRowAtIndexPath_atScrollPosition_animated(indexPath, TableViewScrollPosition::None, false);
  TableViewCell* cell = table.cellForRowAtIndexPath(indexPath);
  if (!cell || !cell->window()) return false;
  const Rect b = cell->bounds();
  // Drags across the row's middle from 80% to 30% of its width, e.g. from 256 to 96 on a 320-point
  // row.
  driver_.dragInView(cell, {b.width() * 0.8, b.midY()}, {b.width() * 0.3, b.midY()}, 8);
  Button* del = cell->deleteConfirmationButton();
  return del && driver_.tap(del);
}

std::vector<std::string> ControllerDriver::visibleRowTexts(TableView& table) {
  std::vector<std::string> rows;
  for (const IndexPath& ip : table.indexPathsForVisibleRows()) {
    TableViewCell* cell = table.cellForRowAtIndexPath(ip);
    std::string text;
    // A std::function lets the lambda call itself; the walk is depth-first in subview order, and a
    // hidden label's text is skipped while its subviews are still visited.
    std::function<void(View*)> collect = [&](View* v) {
      if (auto* label = dynamic_cast<Label*>(v); label && !label->isHidden() && !label->text().empty()) {
        text += (text.empty() ? "" : " | ") + label->text();
      }
      for (auto& sub : v->subviews()) collect(sub.get());
    };
    collect(cell->contentView().get());
    // A row without shown label text adds an empty string, so the result stays aligned with the
    // visible rows.
    rows.push_back(text);
  }
  return rows;
}

}  // namespace ui
