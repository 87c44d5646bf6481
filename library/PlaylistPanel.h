#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"

class MediaItem;
namespace ui {
class Button;
}

// The library screen's playlist and the rows of its panel: one row per
// entry, its name and a remove button that carries the row number as its
// title for the disabled state. In memory only; it lasts as long as its
// screen. Main thread only.
class PlaylistPanel : public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  using ItemList = std::vector<std::shared_ptr<MediaItem>>;
  static constexpr int kRowHeight = 25;
  static constexpr int kLabelTag = 1001;
  static constexpr int kButtonTag = 1002;

  // onPick gets the row of a tapped entry.
  explicit PlaylistPanel(std::function<void(int row)> onPick);

  const ItemList& playList() const { return playList_; }
  // The entry of a row; null for a row that is not there.
  std::shared_ptr<MediaItem> entryAt(int row) const;
  // Appends the entries that are files with content, in order, each
  // unless an entry with the same path is already in the list.
  void addItems(const ItemList& items);
  void clear() { playList_.clear(); }
  // Removes the entry the button's row number names, when it is one.
  void deleteFromPlaylist(ui::Button* button);

  // The table the rows are shown in (not owned; the screen's layout).
  void attach(ui::TableView* table);
  ui::TableView* table() const { return table_; }
  void reload();

  int tableView_numberOfRowsInSection(ui::TableView*, int) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  double tableView_heightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return kRowHeight; }
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

 private:
  ItemList playList_;
  ui::TableView* table_ = nullptr;
  std::function<void(int row)> onPick_;
};
