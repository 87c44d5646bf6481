#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MediaFactory.h"
#include "platform/ui/TableViewController.h"

namespace ui {
class Button;
}

// The table screen of MediaItems that the file list and the stream
// favourites derive from: one section of rows, and a check mode in which a
// tap ticks a row (one flag per row) instead of opening it. Main thread
// only.
class JListViewController : public ui::TableViewController {
 public:
  using ItemList = MediaFactory::ItemList;

  JListViewController();
  // Unhooks the table, which may be kept by others, from this list.
  ~JListViewController() override;

  // The rows, in order. By default the list's own array; a subclass may
  // show another array in place (shareListItems), which must outlive it.
  ItemList& listItems() { return *listItems_; }
  void setListItems(ItemList items);
  void shareListItems(ItemList& items) { listItems_ = &items; }

  // Row height in points; the subclass sets it in initData.
  int cellHeight() const { return cellHeight_; }
  void setCellHeight(int height) { cellHeight_ = height; }
  bool checkMode() const { return checkMode_; }
  void setCheckMode(bool on) { checkMode_ = on; }
  // True while every row (of at least one) is ticked, however the ticks
  // came: select all, taps, or a reload that cleared them.
  bool allSelected() const { return allSelected_; }
  void setAllSelected(bool all) { allSelected_ = all; }
  const std::vector<bool>& selectedArray() const { return selectedArray_; }
  // The row's tick; false for a row that is not there.
  bool isRowSelected(int row) const;
  bool simpleList() const { return simpleList_; }
  void setSimpleList(bool simple) { simpleList_ = simple; }

  void viewDidLoad() override;
  virtual void initData() {}
  void reloadData();
  void populateSelectedArray();
  void setEditMode(bool on);
  void selectAll(bool all);
  std::vector<std::string> getSelectedFilePath();
  ItemList getSelectedMediaItem();
  bool hasSelectedPrivateFolder();
  // Removes the ticked rows and their files or folders; a removal that
  // fails is ignored and its row still goes. Locked entries, and folders
  // holding one, stay.
  void removeSelected();
  void adjustFrameSize(double width, double height);

  int numberOfSectionsInTableView(ui::TableView*) override { return 1; }
  int tableView_numberOfRowsInSection(ui::TableView*, int) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  // The ticks changed (allSelected() may have too).
  virtual void selectionChanged() {}
  // A tap outside check mode.
  virtual void listDidSelectAtIndex(int row) { (void)row; }
  // A row's detail button (it carries the row number as its title for the
  // disabled state).
  virtual void togglePrivate(ui::Button* button) { (void)button; }

  // The row a detail button carries, when it is a row of the list.
  std::optional<int> rowOfButton(const ui::Button* button);

 protected:
  // For a swipe's delete: the row's item when it is a file or folder row
  // of the list; otherwise the table leaves editing and the answer is none.
  std::shared_ptr<MediaItem> itemForSwipeDelete(ui::TableView* tableView, ui::IndexPath indexPath);
  // Takes the swiped row out of the list and the table; editing ends.
  void takeOutSwipedRow(ui::TableView* tableView, ui::IndexPath indexPath);

 private:
  // allSelected from the ticks, then selectionChanged.
  void noteSelection();
  int cellHeight_ = 0;
  ItemList ownItems_;
  ItemList* listItems_ = &ownItems_;
  bool checkMode_ = false;
  bool allSelected_ = false;
  bool simpleList_ = false;
  std::vector<bool> selectedArray_;
};
