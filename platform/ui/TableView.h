#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

namespace ui {

class TableView;

enum class TableViewStyle { Plain = 0, Grouped };
enum class TableViewCellEditingStyle { None = 0, Delete, Insert };
enum class TableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewScrollPosition { None = 0, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView*) { return 1; }
  virtual int tableView_numberOfRowsInSection(TableView* tableView, int section) = 0;
  virtual std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView* tableView, IndexPath indexPath) = 0;
  virtual std::string tableView_titleForHeaderInSection(TableView*, int) { return {}; }
  // Swipe-to-delete is offered for rows this answers true for; a data
  // source that implements commitEditingStyle answers true here.
  virtual bool tableView_canEditRowAtIndexPath(TableView*, IndexPath) { return false; }
  virtual void tableView_commitEditingStyle_forRowAtIndexPath(TableView*, TableViewCellEditingStyle, IndexPath) {}
};

class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  // A negative height means the table's own (rowHeight, sectionHeaderHeight).
  virtual double tableView_heightForRowAtIndexPath(TableView*, IndexPath) { return -1; }
  virtual double tableView_heightForHeaderInSection(TableView*, int) { return -1; }
  virtual std::shared_ptr<View> tableView_viewForHeaderInSection(TableView*, int) { return nullptr; }
  virtual void tableView_willDisplayCell_forRowAtIndexPath(TableView*, TableViewCell*, IndexPath) {}
  virtual void tableView_didSelectRowAtIndexPath(TableView*, IndexPath) {}
  virtual void tableView_didDeselectRowAtIndexPath(TableView*, IndexPath) {}
  virtual TableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(TableView*, IndexPath) {
    return TableViewCellEditingStyle::Delete;
  }
};

// A scrolling list of rows in sections, pulled from a data source. Only
// the rows in view have cells: scrolling hands the cells that leave the
// view back to a reuse pool (dequeueReusableCellWithIdentifier), so a list
// of any length costs the same to show. Scrolls by dragging and by the
// wheel; a tap selects a row; a leftward swipe over an editable row shows
// its Delete button.
class TableView : public View {
 public:
  explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);

  TableViewStyle style() const { return style_; }
  TableViewDataSource* dataSource() const { return dataSource_; }
  void setDataSource(TableViewDataSource* dataSource);
  TableViewDelegate* delegate() const { return delegate_; }
  void setDelegate(TableViewDelegate* delegate);

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double height);
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle style);
  const Color& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const Color& color);
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }

  // Data.
  void reloadData();
  int numberOfSections();
  int numberOfRowsInSection(int section);
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // Takes the rows out after the data source has dropped them; the other
  // rows keep their cells. Counts that do not add up are logged and the
  // table reloads.
  void deleteRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation);
  void insertRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation);
  void reloadRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation);

  // Selection.
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRowAtIndexPath_animated_scrollPosition(std::optional<IndexPath> indexPath, bool animated,
                                                    TableViewScrollPosition position);
  void deselectRowAtIndexPath_animated(IndexPath indexPath, bool animated);

  // Editing (swipe-to-delete).
  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { setEditing_animated(editing, false); }
  void setEditing_animated(bool editing, bool animated);

  // Geometry and cells.
  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset) { setContentOffset_animated(offset, false); }
  void setContentOffset_animated(Point offset, bool animated);
  Size contentSize();
  Rect rectForRowAtIndexPath(IndexPath indexPath);
  Rect rectForHeaderInSection(int section);
  std::optional<IndexPath> indexPathForRowAtPoint(Point p);
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
  // The cell of a visible row; none for a row out of view.
  TableViewCell* cellForRowAtIndexPath(IndexPath indexPath);
  std::vector<TableViewCell*> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleRows();
  View* headerViewForSection(int section) const;
  void scrollToRowAtIndexPath_atScrollPosition_animated(IndexPath indexPath, TableViewScrollPosition position,
                                                        bool animated);

  void layoutSubviews() override;
  void touchesBegan_withEvent(const TouchSet& touches, Event* event) override;
  void touchesMoved_withEvent(const TouchSet& touches, Event* event) override;
  void touchesEnded_withEvent(const TouchSet& touches, Event* event) override;
  void touchesCancelled_withEvent(const TouchSet& touches, Event* event) override;
  bool scrollWheel(double dx, double dy) override;

 private:
  struct Section {
    double top = 0;  // where the header starts
    double headerHeight = 0;
    std::vector<double> rowTops;  // one more than rows: the last is the end
    double bottom() const { return rowTops.empty() ? top + headerHeight : rowTops.back(); }
    int rows() const { return static_cast<int>(rowTops.size()) - 1; }
  };

  void ensureLoaded();
  void rebuildGeometry();
  void layoutVisibleRows();
  void recycle(const std::shared_ptr<TableViewCell>& cell);
  void clearVisible();
  void placeHeaders();
  double clampOffset(double y);
  bool validIndexPath(IndexPath ip) const;
  double rowInset() const;
  Point touchPoint(const Touch& touch) const;
  void tapAt(Point p);
  void beginSwipeDelete(IndexPath ip);
  void commitDelete(TableViewCell* cell);
  void highlightPressed(bool on);

  TableViewStyle style_;
  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  double rowHeight_ = TableViewCell::kDefaultHeight;
  double sectionHeaderHeight_ = 22;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  Color separatorColor_ = Color::colorWithWhite_alpha(0.86, 1);
  std::shared_ptr<View> backgroundView_;
  bool allowsSelection_ = true;
  bool allowsSelectionDuringEditing_ = false;
  bool scrollEnabled_ = true;
  bool editing_ = false;

  bool loaded_ = false;
  bool inLayout_ = false;
  std::vector<Section> sections_;
  double contentHeight_ = 0;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
  std::map<int, std::shared_ptr<View>> headers_;
  std::optional<IndexPath> selected_;
  std::optional<IndexPath> swiped_;

  // The touch being followed.
  enum class Gesture { None, Pending, Dragging, Swiping };
  Gesture gesture_ = Gesture::None;
  Point touchStart_;
  double offsetAtStart_ = 0;
  std::optional<IndexPath> pressed_;
};

}  // namespace ui
