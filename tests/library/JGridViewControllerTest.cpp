/*
 * Tests the grid list's row arithmetic, the layout of a grid cell's item buttons and the refilling
 * of a reused cell. makeItems builds named, indexed items. Tables of cases either feed
 * setGridItems, setNumberOfItemPerLine and setShowLoadMore and read back the row count, or feed
 * the cell's static generator and read back each button's frame. The reuse test sets up a main run
 * loop and device facts before the view is loaded, then asks the controller for cells and hands
 * one back to the generator for another row.
 */
#include "library/JGridViewController.h"

#include <gtest/gtest.h>

#include "media/JItemData.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedGlobals.h"

namespace {

// Item i is named "item i" and carries index i, which the cells show as a button title and as
// label text.
std::vector<std::shared_ptr<JItemData>> makeItems(int count) {
  std::vector<std::shared_ptr<JItemData>> items;
  for (int i = 0; i < count; ++i) {
    auto item = std::make_shared<JItemData>();
    item->setItemName("item " + std::to_string(i));
    item->setItemIndex(i);
    items.push_back(item);
  }
  return items;
}

// The index titles of a grid cell's buttons, left to right.
std::vector<std::string> buttonIndexes(ui::TableViewCell& cell) {
  std::vector<std::string> out;
  // Only buttons with the item-button tag count, and the disabled-state title is where the test
  // expects the item's index.
  for (const auto& v : cell.contentView()->subviews())
    if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->tag() == JGridViewCell::kButtonTag)
      out.push_back(b->titleForState(ui::ControlStateDisabled));
  return out;
}

TEST(JGridViewControllerTest, RowsForItemsPerLine) {
  struct Case {
    int items, perLine;
    bool loadMore;
    int rows;
  };
  // Rows are the items divided by the per-line count and rounded up, plus one for the load-more
  // row: 7 items at 3 a line fill 3 rows, or 4 with load more, and 6 fill exactly 2. A per-line
  // count of 0 gives no item rows, only the load-more row when it is shown.
  const Case cases[] = {
      {7, 3, true, 4}, {7, 3, false, 3}, {6, 3, false, 2}, {6, 3, true, 3}, {1, 4, false, 1},
      {0, 3, true, 1}, {0, 3, false, 0}, {5, 0, false, 0}, {5, 0, true, 1}, {0, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " items, " << c.perLine << " per line, load more " << c.loadMore);
    JGridViewController grid;
    grid.setGridItems(makeItems(c.items));
    grid.setNumberOfItemPerLine(c.perLine);
    grid.setShowLoadMore(c.loadMore);
    // No table is passed, so the count comes from the controller's settings alone.
    EXPECT_EQ(grid.tableView_numberOfRowsInSection(nullptr, 0), c.rows);
  }
}

TEST(JGridViewControllerTest, ItemButtonsAreSpacedAcrossTheRow) {
  // Buttons sit one gap from the left and step by the gap plus 48. For 320 wide with 4 per line,
  // the expected numbers fit a gap of (320 - 4*48)/5 = 25.6 rounded down to 25, giving 25, 98, 171
  // and 244.
  const struct {
    int width, perLine;
    std::vector<double> xs;
  } cases[] = {
      {320, 4, {25, 98, 171, 244}},
      {320, 3, {44, 136, 228}},
      {768, 6, {68, 184, 300, 416, 532, 648}},
  };
  for (const auto& c : cases) {
    auto cell = JGridViewCell::
        generateTableViewCellWithItem_withDelegate_forCell_withWidth_withItemNumber_withIdentifier_andAccesoryType_andSelectionStyle(
            makeItems(c.perLine), nullptr, nullptr, c.width, c.perLine, "GridCell",
            ui::TableViewCellAccessoryType::None, ui::TableViewCellSelectionStyle::None);
    ASSERT_TRUE(cell);
    std::vector<double> xs;
    for (const auto& v : cell->contentView()->subviews())
      if (v->tag() == JGridViewCell::kButtonTag) {
        xs.push_back(v->frame().x());
        EXPECT_EQ(v->frame().y(), JGridViewCell::gapForWidth(c.width, c.perLine));
      }
    EXPECT_EQ(xs, c.xs) << c.width << " wide, " << c.perLine << " per line";
  }
  // An empty item list yields no cell at all.
  EXPECT_FALSE(
      JGridViewCell::
          generateTableViewCellWithItem_withDelegate_forCell_withWidth_withItemNumber_withIdentifier_andAccesoryType_andSelectionStyle(
              {}, nullptr, nullptr, 320, 4, "GridCell", ui::TableViewCellAccessoryType::None,
              ui::TableViewCellSelectionStyle::None));
}

TEST(JGridViewControllerTest, ReusedCellsShowTheirNewRow) {
  // A virtual-clock run loop is made main, and device facts are held for the test, before view()
  // loads the table.
  base::RunLoop loop(base::RunLoop::ClockKind::Virtual);
  loop.makeMain();
  testsupport::ScopedDeviceFacts facts;
  auto grid = std::make_shared<JGridViewController>();
  grid->setGridItems(makeItems(7));
  grid->setNumberOfItemPerLine(3);
  grid->setCellHeight(80);
  grid->setShowLoadMore(true);
  grid->view();
  ui::TableView* table = grid->tableView();
  // 7 items at 3 a line plus the load-more row make 4 rows.
  ASSERT_EQ(grid->tableView_numberOfRowsInSection(table, 0), 4);

  auto first = grid->tableView_cellForRowAtIndexPath(table, {0, 0});
  EXPECT_EQ(buttonIndexes(*first), (std::vector<std::string>{"0", "1", "2"}));
  // The same cell handed back for row 2 must show item 6 alone.
  auto reused = JGridViewCell::
      generateTableViewCellWithItem_withDelegate_forCell_withWidth_withItemNumber_withIdentifier_andAccesoryType_andSelectionStyle(
          grid->itemsForRow(2), grid.get(), first, grid->screenWidth(), 3, "GridCell",
          ui::TableViewCellAccessoryType::None, ui::TableViewCellSelectionStyle::None);
  // Passing the cell as forCell makes the generator refill that same cell instead of building a
  // new one.
  EXPECT_EQ(reused, first);
  EXPECT_EQ(buttonIndexes(*reused), std::vector<std::string>{"6"});
  // Labels left over from the three-item row would show up here, so exactly one must remain.
  size_t labels = 0;
  for (const auto& v : reused->contentView()->subviews())
    if (auto* l = dynamic_cast<ui::Label*>(v.get()); l && l->tag() == JGridViewCell::kLabelTag) {
      ++labels;
      EXPECT_EQ(l->text(), "item 6");
    }
  EXPECT_EQ(labels, 1u);

  // Row 3, past the three item rows, is the load-more cell with its own reuse identifier.
  auto more = grid->tableView_cellForRowAtIndexPath(table, {0, 3});
  EXPECT_EQ(more->reuseIdentifier(), "GridLoadMoreCell");
  // Selecting a row records that row number as the current index.
  grid->tableView_didSelectRowAtIndexPath(table, {0, 2});
  EXPECT_EQ(grid->curIndex(), 2);
}

}  // namespace
