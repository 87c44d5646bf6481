#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "player/SelectorParent.h"

// The small list the player screen lays over the picture to choose an
// audio or a subtitle track: one section of rows, the strings it is given,
// optionally preceded by a row "None". A tap reports the row to the
// parent; the list does not hide itself. The view comes from the layout
// "SelectorViewController", which provides the table `selectorTable`.
class SelectorViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "SelectorCellID";
  static constexpr const char* kNoneTitle = "None";
  static constexpr double kRowHeight = 30;
  static constexpr double kHeaderHeight = 40;

  // selectorTitle starts as the localized "TxtSelectTrack".
  SelectorViewController();

  // The rows. Shared with the player screen's track list, not copied: a
  // change there shows at the next reloadSelectorList.
  const std::shared_ptr<std::vector<std::string>>& selectorArray() const { return selectorArray_; }
  void setSelectorArray(std::shared_ptr<std::vector<std::string>> array) { selectorArray_ = std::move(array); }
  // Not owned.
  SelectorParent* selectorParent() const { return selectorParent_; }
  void setSelectorParent(SelectorParent* parent) { selectorParent_ = parent; }
  // The section title; the player screen changes the string in place.
  const std::shared_ptr<std::string>& selectorTitle() const { return selectorTitle_; }
  void setSelectorTitle(std::shared_ptr<std::string> title) { selectorTitle_ = std::move(title); }
  bool useNoneOption() const { return useNoneOption_; }
  void setUseNoneOption(bool use) { useNoneOption_ = use; }
  bool isSubtitle() const { return _isSubtitle; }
  void setIsSubtitle(bool subtitle) { _isSubtitle = subtitle; }
  // The entry in use, ticked: its position in selectorArray, -1 for the
  // "None" row; nullopt ticks nothing. Shows at the next reloadSelectorList.
  const std::optional<int>& chosenIndex() const { return chosenIndex_; }
  void setChosenIndex(std::optional<int> index) { chosenIndex_ = index; }

  const std::shared_ptr<ui::TableView>& selectorTable() const { return selectorTable_; }

  void reloadSelectorList();
  // Keeps the view's origin, gives it `size`.
  void adjustFrameSize(ui::Size size);

  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
  bool shouldAutorotate() override { return true; }

  // Data source and delegate of selectorTable.
  int tableView_numberOfRowsInSection(ui::TableView* tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  std::string tableView_titleForHeaderInSection(ui::TableView* tableView, int section) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  double tableView_heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  double tableView_heightForHeaderInSection(ui::TableView* tableView, int section) override;
  std::shared_ptr<ui::View> tableView_viewForHeaderInSection(ui::TableView* tableView, int section) override;

 private:
  // Position in selectorArray of a table row; -1 for the "None" row, and
  // for a row past the list (the list shrank since the table was loaded).
  int arrayIndexForRow(int row) const;
  std::string textForRow(int row) const;
  size_t stringCount() const { return selectorArray_ ? selectorArray_->size() : 0; }

  std::shared_ptr<ui::TableView> selectorTable_;
  std::shared_ptr<std::vector<std::string>> selectorArray_;
  SelectorParent* selectorParent_ = nullptr;
  std::shared_ptr<std::string> selectorTitle_;
  bool useNoneOption_ = false;
  bool _isSubtitle = false;
  std::optional<int> chosenIndex_;
};
