/*
 * Drives a table of grid rows. The row count and the slice of gridItems_ for each row both come
 * from numberOfItemPerLine_, and JGridViewCell builds each row's cell at screenWidth_.
 * tableView_numberOfRowsInSection caches the total in numberOfRows_.
 * tableView_cellForRowAtIndexPath reads that cache to spot the final load-more row, so the table
 * must ask for the count before asking for cells.
 */
#include "library/JGridViewController.h"

#include "media/JItemData.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

JGridViewController::JGridViewController() = default;

void JGridViewController::viewDidLoad() {
  ui::Rect frame = view()->frame();
  frame.origin.y -= 20;  // the status bar's height
  view()->setFrame(frame);
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  screenWidth_ = static_cast<int>(screen.width());
  screenHeight_ = static_cast<int>(screen.height());
  // The screen size is stored before initData, so a subclass can use it there. cellHeight_ is read
  // only after initData, so a height set there is applied to the table.
  initData();
  tableView()->setBackgroundColor(ui::Color());
  if (cellHeight_ > 0) tableView()->setRowHeight(cellHeight_);
  tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  ui::TableViewController::viewDidLoad();
}

void JGridViewController::reloadData() { tableView()->reloadData(); }

void JGridViewController::adjustFrameSize(ui::Size size) {
  ui::Rect frame = view()->frame();
  frame.size = size;
  view()->setFrame(frame);
}

void JGridViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation) {
  const ui::Rect bounds = view()->bounds();
  // After a turn, the view's own bounds, not the screen's, become the width used for newly built
  // cells.
  screenWidth_ = static_cast<int>(bounds.width());
  screenHeight_ = static_cast<int>(bounds.height());
}

int JGridViewController::tableView_numberOfRowsInSection(ui::TableView*, int) {
  if (gridItems_.empty()) return showLoadMore_ ? 1 : 0;
  const int count = static_cast<int>(gridItems_.size());
  int rows = 0;
  // A part line rounds up: 10 items at 4 per line give 2 + 1 = 3 rows, or 4 with the load-more
  // row.
  if (numberOfItemPerLine_ > 0) rows = count / numberOfItemPerLine_ + (count % numberOfItemPerLine_ ? 1 : 0);
  numberOfRows_ = rows + (showLoadMore_ ? 1 : 0);
  return numberOfRows_;
}

std::vector<std::shared_ptr<JItemData>> JGridViewController::itemsForRow(int row) const {
  std::vector<std::shared_ptr<JItemData>> items;
  if (numberOfItemPerLine_ < 1 || row < 0) return items;
  // Row 2 at 4 per line takes items 8 to 11, or fewer if the list ends sooner.
  const size_t first = static_cast<size_t>(row) * static_cast<size_t>(numberOfItemPerLine_);
  for (size_t i = first; i < gridItems_.size() && i < first + static_cast<size_t>(numberOfItemPerLine_); ++i)
    items.push_back(gridItems_[i]);
  return items;
}

std::shared_ptr<ui::TableViewCell> JGridViewController::tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                        ui::IndexPath indexPath) {
  const int row = indexPath.row;
  // With no items, the load-more row is the only row. The separate reuse identifiers keep item
  // cells and load-more cells from being handed to each other.
  if (showLoadMore_ && (row + 1 == numberOfRows_ || gridItems_.empty())) {
    return JGridViewCell::
        generateTableViewCellLoadMoreWithDelegate_forCell_withWidth_withIdentifier_andAccesoryType_andSelectionStyle(
            this, tableView->dequeueReusableCellWithIdentifier("GridLoadMoreCell"), screenWidth_, "GridLoadMoreCell",
            ui::TableViewCellAccessoryType::None, ui::TableViewCellSelectionStyle::None);
  }
  auto cell = JGridViewCell::
      generateTableViewCellWithItem_withDelegate_forCell_withWidth_withItemNumber_withIdentifier_andAccesoryType_andSelectionStyle(
          itemsForRow(row), this, tableView->dequeueReusableCellWithIdentifier("GridCell"), screenWidth_,
          numberOfItemPerLine_, "GridCell", ui::TableViewCellAccessoryType::None,
          ui::TableViewCellSelectionStyle::None);
  // A table needs a cell for every row it asked for.
  return cell ? cell : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "GridCell");
}

double JGridViewController::tableView_heightForRowAtIndexPath(ui::TableView*, ui::IndexPath) {
  return cellHeight_ > 0 ? cellHeight_ : -1;
}

void JGridViewController::tableView_didSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  curIndex_ = indexPath.row;
}
