/*
 * Drives a one-section table of MediaItems. listItems_ points either at the controller's own array
 * or at an array shared by a subclass. selectedArray_ holds one tick per row, and
 * populateSelectedArray clears and resizes it on every reload, so ticks never survive a reload.
 * Every tick change passes through noteSelection, which recomputes allSelected and then calls
 * selectionChanged. Cells come from JListViewCell with this controller as delegate, and each
 * detail button carries its row number, which rowOfButton reads back.
 */
#include "medialist/JListViewController.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "media/ItemLocks.h"
#include "medialist/JListViewCell.h"
#include "platform/base/FileManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"

JListViewController::JListViewController() : ui::TableViewController(ui::TableViewStyle::Plain) {}

JListViewController::~JListViewController() {
  // Without a loaded view there is no table to unhook.
  if (!isViewLoaded()) return;
  if (ui::TableView* table = tableView()) {
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
  }
}

// Also points listItems_ back at the own array, which undoes shareListItems. The ticks are not
// resized here; reloadData does that.
void JListViewController::setListItems(ItemList items) {
  ownItems_ = std::move(items);
  listItems_ = &ownItems_;
}

bool JListViewController::isRowSelected(int row) const {
  // Rows past the tick array read as false. This covers a list that grew before the next reload.
  return row >= 0 && row < static_cast<int>(selectedArray_.size()) && selectedArray_[row];
}

void JListViewController::viewDidLoad() {
  ui::View& v = *view();
  ui::Rect f = v.frame();
  f.origin.y -= ui::Application::sharedApplication().statusBarHeight();
  v.setFrame(f);
  // initData runs before the row height is read and before the ticks are sized. This way the
  // subclass's cellHeight and its loaded items are the ones used.
  initData();
  ui::TableView* table = tableView();
  table->setRowHeight(cellHeight_);
  table->setBackgroundColor(ui::Color::clearColor());
  table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  table->setAllowsSelection(true);
  table->setAllowsSelectionDuringEditing(true);
  populateSelectedArray();
  ui::TableViewController::viewDidLoad();
}

void JListViewController::populateSelectedArray() {
  selectedArray_.assign(listItems().size(), false);
  // With every tick gone, "all selected" would be a lie.
  noteSelection();
}

void JListViewController::noteSelection() {
  // std::all_of is true on an empty range, so an empty list is checked first and is never "all
  // selected".
  const bool all = !selectedArray_.empty() &&
                   std::all_of(selectedArray_.begin(), selectedArray_.end(), [](bool ticked) { return ticked; });
  allSelected_ = all;
  selectionChanged();
}

void JListViewController::reloadData() {
  populateSelectedArray();
  if (isViewLoaded()) tableView()->reloadData();
}

void JListViewController::setEditMode(bool on) {
  checkMode_ = on;
  reloadData();
}

void JListViewController::selectAll(bool all) {
  // selectAll(false) clears every tick.
  selectedArray_.assign(listItems().size(), all);
  noteSelection();
  if (isViewLoaded()) tableView()->reloadData();
}

JListViewController::ItemList JListViewController::getSelectedMediaItem() {
  ItemList out;
  const ItemList& items = listItems();
  for (size_t i = 0; i < items.size(); ++i) {
    if (isRowSelected(static_cast<int>(i))) out.push_back(items[i]);
  }
  return out;
}

std::vector<std::string> JListViewController::getSelectedFilePath() {
  std::vector<std::string> paths;
  for (const auto& item : getSelectedMediaItem()) {
    // Selected items without a media path add no entry.
    if (item->mediaPath()) paths.push_back(*item->mediaPath());
  }
  return paths;
}

bool JListViewController::hasSelectedPrivateFolder() {
  for (const auto& item : getSelectedMediaItem()) {
    // A ticked folder row (spItem 2) with its private mark set.
    if (item->spItem() == 2 && item->hasSetPrivate()) return true;
  }
  return false;
}

void JListViewController::removeSelected() {
  ItemList& items = listItems();
  std::vector<ui::IndexPath> rows;
  ItemList kept;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    // A locked entry (or a folder holding one) is never removed without
    // its password: it stays, unticked.
    if (!isRowSelected(static_cast<int>(i)) || (item->mediaPath() && ItemLocks::anyUnder(*item->mediaPath()))) {
      kept.push_back(item);
      continue;
    }
    // Indices refer to positions before the removal, as the table's row deletion expects.
    rows.push_back({0, static_cast<int>(i)});
    // Only file and folder rows touch the disk; other ticked rows only leave the list. A lock
    // record is dropped only when removeItem reports success.
    if ((item->spItem() == 0 || item->spItem() == 2) && item->mediaPath()) {
      // Failures are ignored: the row goes, the next scan shows what is left.
      if (base::FileManager::defaultManager().removeItem(*item->mediaPath())) ItemLocks::drop(*item->mediaPath());
    }
  }
  // The list is replaced after the loop, so indices stay valid while it runs.
  items = std::move(kept);
  if (isViewLoaded() && !rows.empty()) {
    tableView()->deleteRowsAtIndexPaths_withRowAnimation(rows, ui::TableViewRowAnimation::Fade);
  }
  // Clears the ticks, so kept locked rows come back unticked, and reloads the table.
  reloadData();
}

void JListViewController::adjustFrameSize(double width, double height) {
  ui::View& v = *view();
  v.setFrame(ui::Rect(v.frame().origin, ui::Size(width, height)));
  reloadData();
}

int JListViewController::tableView_numberOfRowsInSection(ui::TableView*, int) {
  return static_cast<int>(listItems().size());
}

std::shared_ptr<ui::TableViewCell> JListViewController::tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                        ui::IndexPath indexPath) {
  const ItemList& items = listItems();
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(items.size())) return nullptr;
  const auto& item = items[indexPath.row];
  // Folder and item cells are queued for reuse separately.
  const std::string identifier = item->spItem() == 2 ? "ListCellFolder" : "ListCellItem";
  auto reused = tableView->dequeueReusableCellWithIdentifier(identifier);
  return JListViewCell::
      generateTableViewCellWithItem_withDelegate_forCell_withWidth_withIndex_withIdentifier_andAccesoryType_andSelectionStyle(
          item, this, reused, static_cast<int>(std::trunc(view()->frame().width())), indexPath.row, identifier,
          ui::TableViewCellAccessoryType::None,
          checkMode_ ? ui::TableViewCellSelectionStyle::None : ui::TableViewCellSelectionStyle::Blue);
}

void JListViewController::tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  tableView->deselectRowAtIndexPath_animated(indexPath, true);
  const int row = indexPath.row;
  if (row < 0 || row >= static_cast<int>(listItems().size())) return;
  if (!checkMode_) {
    listDidSelectAtIndex(row);
    return;
  }
  // Flips the row's tick. A full reload follows so the check images are redrawn.
  if (row < static_cast<int>(selectedArray_.size())) selectedArray_[row] = !selectedArray_[row];
  noteSelection();
  tableView->reloadData();
}

// The button's whole disabled title must parse as an integer that names a row. For example, "12"
// gives 12 when the list has more than 12 rows, while "12a", "" and "-1" give none.
std::optional<int> JListViewController::rowOfButton(const ui::Button* button) {
  if (!button) return std::nullopt;
  const std::string title = button->titleForState(ui::ControlStateDisabled);
  int row = -1;
  const auto [end, ec] = std::from_chars(title.data(), title.data() + title.size(), row);
  if (ec != std::errc() || end != title.data() + title.size() || title.empty()) return std::nullopt;
  if (row < 0 || row >= static_cast<int>(listItems().size())) return std::nullopt;
  return row;
}

std::shared_ptr<MediaItem> JListViewController::itemForSwipeDelete(ui::TableView* tableView, ui::IndexPath indexPath) {
  const int row = indexPath.row;
  std::shared_ptr<MediaItem> item;
  if (row >= 0 && row < static_cast<int>(listItems().size())) item = listItems()[row];
  // Out-of-range rows and rows that are neither files nor folders end editing and give null.
  if (item && (item->spItem() == 0 || item->spItem() == 2)) return item;
  tableView->setEditing_animated(false, true);
  return nullptr;
}

void JListViewController::takeOutSwipedRow(ui::TableView* tableView, ui::IndexPath indexPath) {
  // Expects indexPath.row to be a row of the list, as itemForSwipeDelete checks.
  listItems().erase(listItems().begin() + indexPath.row);
  // Ticks are resized to the shorter list before the table drops the row.
  populateSelectedArray();
  tableView->deleteRowsAtIndexPaths_withRowAnimation({indexPath}, ui::TableViewRowAnimation::Right);
  tableView->setEditing_animated(false, true);
}
