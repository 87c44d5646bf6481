#pragma once

#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ui {

// A controller whose view is a table, with itself as the table's data
// source and delegate. The table loads its rows when it first shows;
// clearsSelectionOnViewWillAppear drops the selection at each appearance.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);

  TableView* tableView();
  void setTableView(std::shared_ptr<TableView> tableView);
  bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
  void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelection_ = clears; }

  void loadView() override;
  void viewWillAppear(bool animated) override;

  int tableView_numberOfRowsInSection(TableView*, int) override { return 0; }
  std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView*, IndexPath) override { return nullptr; }

 private:
  TableViewStyle style_;
  std::shared_ptr<TableView> table_;
  bool clearsSelection_ = true;
};

}  // namespace ui
