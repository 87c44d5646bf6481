#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/TableViewCell.h"

class JItemData;

// What a grid cell's buttons call: an item button or the load-more button
// was tapped (the item's index rides in the button's disabled-state title).
class JGridCellDelegate {
 public:
  virtual ~JGridCellDelegate() = default;
  virtual void cellDidSelect_event(ui::Control* sender, ui::Event* event) = 0;
  virtual void loadMoreClick_event(ui::Control* sender, ui::Event* event) = 0;
};

// Makes the grid's cells: a row of 48 x 48 item buttons with their names
// under them, or a load-more row.
class JGridViewCell {
 public:
  static constexpr int kButtonTag = 13320;
  static constexpr int kLabelTag = 14321;
  static constexpr double kItemSize = 48;

  // No items: no cell. A reused cell shows the given items (not those of
  // the row it was made for).
  static std::shared_ptr<ui::TableViewCell>
  generateTableViewCellWithItem_withDelegate_forCell_withWidth_withItemNumber_withIdentifier_andAccesoryType_andSelectionStyle(
      const std::vector<std::shared_ptr<JItemData>>& items, JGridCellDelegate* delegate,
      std::shared_ptr<ui::TableViewCell> cell, int width, int itemsPerLine, const std::string& identifier,
      ui::TableViewCellAccessoryType accessory, ui::TableViewCellSelectionStyle selection);

  static std::shared_ptr<ui::TableViewCell>
  generateTableViewCellLoadMoreWithDelegate_forCell_withWidth_withIdentifier_andAccesoryType_andSelectionStyle(
      JGridCellDelegate* delegate, std::shared_ptr<ui::TableViewCell> cell, int width, const std::string& identifier,
      ui::TableViewCellAccessoryType accessory, ui::TableViewCellSelectionStyle selection);

  // The gap between items, and around them, for a row `width` wide.
  static int gapForWidth(int width, int itemsPerLine);
};
