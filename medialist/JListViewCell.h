#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

class JListViewController;
class MediaItem;

// Builds a list row for a MediaItem, or refreshes a reused one: icon,
// name, two information lines, a bar of the last playing position, the
// check mark, the detail button and the lock mark. Each of these views
// carries a fixed tag so a reused cell finds them again.
class JListViewCell {
 public:
  JListViewCell() = delete;

  enum Tag {
    kTagCheck = 11319,
    kTagIcon = 11320,
    kTagName = 12321,
    kTagInfo1 = 12322,
    kTagInfo2 = 12323,
    kTagDetail = 12324,
    kTagLock = 12325,
    kTagTrack = 12326,
    kTagFill = 12327,
  };

  // None when no item is given. `delegate` (the list) tells check mode,
  // the ticks and compact rows, and gets the detail button's taps.
  static std::shared_ptr<ui::TableViewCell>
  generateTableViewCellWithItem_withDelegate_forCell_withWidth_withIndex_withIdentifier_andAccesoryType_andSelectionStyle(
      const std::shared_ptr<MediaItem>& item, JListViewController* delegate, std::shared_ptr<ui::TableViewCell> cell,
      int width, int index, const std::string& identifier, ui::TableViewCellAccessoryType accessoryType,
      ui::TableViewCellSelectionStyle selectionStyle);

  // The played part of the bar under the second line: m is that line's
  // text width less 7 in whole points (0 at least), f the played fraction
  // (0 to 1; 0 without a total).
  struct Progress {
    double m;
    double f;
  };
  static Progress progressOf(const MediaItem& item, const std::string& secondLine, double fontSize);
};
