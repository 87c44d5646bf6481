/*
 * Runs a controller whose view is a table that uses the controller as data source and delegate. It
 * builds a screen-sized table on first load and clears the selection when the view is about to
 * appear.
 */
#include "platform/ui/TableViewController.h"

#include "platform/ui/Screen.h"

namespace ui {

TableViewController::TableViewController(TableViewStyle style) : ViewController(std::string()), style_(style) {}

TableView* TableViewController::tableView() {
  // Calling view() loads the view first, so the table exists before it is returned.
  view();
  return table_.get();
}

void TableViewController::setTableView(std::shared_ptr<TableView> tableView) {
  table_ = std::move(tableView);
  if (table_) {
    table_->setDataSource(this);
    table_->setDelegate(this);
  }
  setView(table_);
}

void TableViewController::loadView() {
  const Rect screen = Screen::mainScreen().bounds();
  auto table = std::make_shared<TableView>(Rect(0, 0, screen.width(), screen.height()), style_);
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  setTableView(std::move(table));
}

void TableViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Deselects with the same animation flag as the appearance.
  if (clearsSelection_ && table_) {
    if (auto selected = table_->indexPathForSelectedRow()) table_->deselectRowAtIndexPath_animated(*selected, animated);
  }
}

}  // namespace ui
