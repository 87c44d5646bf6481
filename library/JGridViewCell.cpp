/*
 * Builds the grid's table cells by hand. An item row gets one 48-point button and one name label
 * per item, placed by the gap from gapForWidth. A load-more row gets a single orange button. Both
 * cell makers take a dequeued cell or null and create a cell only when none is given. They wire
 * taps to the delegate through a lambda that holds the raw delegate pointer, so the delegate must
 * outlive the cells.
 */
#include "library/JGridViewCell.h"

#include "media/JItemData.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

int JGridViewCell::gapForWidth(int width, int itemsPerLine) {
  if (itemsPerLine < 1) return 0;
  // The spare width is shared by the gaps before, between and after the items. Width 320 with 4
  // items gives (320 - 192) / 5 = 25. A row too narrow for its items gives a negative gap, for
  // example (100 - 192) / 5 = -18.
  return (width - static_cast<int>(kItemSize) * itemsPerLine) / (itemsPerLine + 1);
}

std::shared_ptr<ui::TableViewCell> JGridViewCell::
    generateTableViewCellWithItem_withDelegate_forCell_withWidth_withItemNumber_withIdentifier_andAccesoryType_andSelectionStyle(
        const std::vector<std::shared_ptr<JItemData>>& items, JGridCellDelegate* delegate,
        std::shared_ptr<ui::TableViewCell> cell, int width, int itemsPerLine, const std::string& identifier,
        ui::TableViewCellAccessoryType accessory, ui::TableViewCellSelectionStyle selection) {
  if (items.empty()) return nullptr;
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    cell->setFrame(ui::Rect(0, 0, width, 272));
  }
  // A reused cell is emptied and filled with this row's items.
  auto& content = cell->contentView();
  while (!content->subviews().empty()) content->subviews().back()->removeFromSuperview();
  const int gap = gapForWidth(width, itemsPerLine);
  for (size_t i = 0; i < items.size(); ++i) {
    // Each item steps one gap plus one item width: with gap 25 the buttons start at 25, 98, 171
    // and 244. Each label sits under its button at y = gap + 48.
    const double x = gap + static_cast<double>(i) * (gap + kItemSize);
    auto button = std::make_shared<ui::Button>(ui::Rect(x, gap, kItemSize, kItemSize));
    button->setTag(kButtonTag);
    // The disabled-state title carries the item's index, which the delegate can read back from the
    // sender it is given.
    button->setTitle_forState(std::to_string(items[i]->itemIndex()), ui::ControlStateDisabled);
    button->setBackgroundImage_forState(items[i]->itemImage(), ui::ControlStateNormal);
    button->layer().setCornerRadius(5);
    button->layer().setMasksToBounds(true);
    button->layer().setBorderWidth(0);
    if (delegate)
      button->addTarget_action_forControlEvents(
          delegate, [delegate](ui::Control* s, ui::Event* e) { delegate->cellDidSelect_event(s, e); },
          ui::ControlEventTouchUpInside);
    content->addSubview(button);

    auto label = std::make_shared<ui::Label>(ui::Rect(x, gap + kItemSize, kItemSize, 14));
    label->setTag(kLabelTag);
    label->setTextColor(ui::Color::blackColor());
    label->setHighlightedTextColor(ui::Color::whiteColor());
    label->setBackgroundColor(ui::Color());
    label->setFont(ui::Font::boldSystemFontOfSize(14));
    label->setText(items[i]->itemName().value_or(""));
    content->addSubview(label);
  }
  cell->setAccessoryType(accessory);
  cell->setSelectionStyle(selection);
  return cell;
}

std::shared_ptr<ui::TableViewCell> JGridViewCell::
    generateTableViewCellLoadMoreWithDelegate_forCell_withWidth_withIdentifier_andAccesoryType_andSelectionStyle(
        JGridCellDelegate* delegate, std::shared_ptr<ui::TableViewCell> cell, int width, const std::string& identifier,
        ui::TableViewCellAccessoryType accessory, ui::TableViewCellSelectionStyle selection) {
  // A dequeued load-more cell is returned as it is. It gets no new width, delegate, accessory type
  // or selection style.
  if (cell) return cell;  // the load-more row shows nothing that changes
  cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
  cell->setFrame(ui::Rect(0, 0, width - 20, 30));
  auto button = std::make_shared<ui::Button>(ui::Rect(10, 20, width - 20, 30));
  button->setBackgroundColor(ui::Color::orangeColor());
  button->layer().setCornerRadius(8);
  button->layer().setMasksToBounds(true);
  button->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  button->setTitle_forState("Load More Items...", ui::ControlStateNormal);
  if (delegate)
    button->addTarget_action_forControlEvents(
        delegate, [delegate](ui::Control* s, ui::Event* e) { delegate->loadMoreClick_event(s, e); },
        ui::ControlEventTouchUpInside);
  cell->contentView()->addSubview(button);
  cell->setAccessoryType(accessory);
  cell->setSelectionStyle(selection);
  return cell;
}
