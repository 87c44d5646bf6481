#pragma once

#include <memory>
#include <vector>

#include "library/JGridViewCell.h"
#include "platform/ui/TableViewController.h"

class JItemData;

// A table whose rows show several items each as icon buttons, with an
// optional load-more row at the end. Subclasses set the items per line and
// the row height and fill the hooks. Main thread only.
class JGridViewController : public ui::TableViewController, public JGridCellDelegate {
 public:
  JGridViewController();

  const std::vector<std::shared_ptr<JItemData>>& gridItems() const { return gridItems_; }
  void setGridItems(std::vector<std::shared_ptr<JItemData>> items) { gridItems_ = std::move(items); }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  int curIndex() const { return curIndex_; }
  int numberOfItemPerLine() const { return numberOfItemPerLine_; }
  void setNumberOfItemPerLine(int n) { numberOfItemPerLine_ = n; }
  int cellHeight() const { return cellHeight_; }
  void setCellHeight(int h) { cellHeight_ = h; }
  int numberOfRows() const { return numberOfRows_; }
  bool showLoadMore() const { return showLoadMore_; }
  void setShowLoadMore(bool show) { showLoadMore_ = show; }

  void viewDidLoad() override;
  void reloadData();
  void adjustFrameSize(ui::Size size);
  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override;

  // Rows: whole lines of items, one more for a part line, one more for the
  // load-more row. With no items per line nothing can be laid out: only the
  // load-more row, if any.
  int tableView_numberOfRowsInSection(ui::TableView* tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  double tableView_heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  // Hooks for subclasses.
  virtual void initData() {}
  void cellDidSelect_event(ui::Control*, ui::Event*) override {}
  void loadMoreClick_event(ui::Control*, ui::Event*) override {}

  // The items of one row (at most numberOfItemPerLine, fewer at the end).
  std::vector<std::shared_ptr<JItemData>> itemsForRow(int row) const;

 protected:
  std::vector<std::shared_ptr<JItemData>> gridItems_;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  int curIndex_ = 0;
  int numberOfItemPerLine_ = 0;
  int cellHeight_ = 0;
  int numberOfRows_ = 0;
  bool showLoadMore_ = false;
};
