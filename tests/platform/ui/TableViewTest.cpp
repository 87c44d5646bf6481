// Tables: rows pulled from a data source, only the rows in view built and
// their cells reused, scrolling by drag and wheel, selection, sections with
// headers, swipe-to-delete.

#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewController.h"
#include "tests/platform/ui/ControllerTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ui;

// Sections of numbered rows; counts the cells it had to make.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  // Each inner vector is one section and each string is the text of one row, read as
  // sections[section][row].
  std::vector<std::vector<std::string>> sections;
  std::vector<std::string> titles;
  // Answered for every row by tableView_canEditRowAtIndexPath, so swipe-to-delete is either open
  // to all rows or refused for all of them.
  bool editable = false;
  // Counts only the cells built because dequeuing found none to reuse. The tests use it to bound
  // how many cells the table asks for.
  int made = 0;
  // `selected` gets one entry per didSelect call, and `committed` gets one per Delete commit. The
  // tests check both to prove that scrolling, header taps and cancelled swipes leave them empty.
  std::vector<IndexPath> selected, committed;
  // Rows without an entry answer -1. The layout test expects such rows at 44 points, while row
  // {1,1} takes its 80.
  std::map<IndexPath, double> heights;

  // For example, numbered(3, "B") gives "B0", "B1", "B2". An n of zero or less gives an empty
  // vector.
  static std::vector<std::string> numbered(int n, const std::string& prefix = "Row ") {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(i));
    return v;
  }

  int numberOfSectionsInTableView(TableView*) override { return static_cast<int>(sections.size()); }
  // The index is not checked, so the table must ask only for sections below the count returned
  // just above.
  int tableView_numberOfRowsInSection(TableView*, int s) override { return static_cast<int>(sections[s].size()); }
  // The text is set on every call, reused cell or new one, so a cell scrolled off one row never
  // shows that row's text in another.
  std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView* tv, IndexPath ip) override {
    auto cell = tv->dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      cell = TableViewCell::initWithStyle_reuseIdentifier(TableViewCellStyle::Default, "row");
      ++made;
    }
    cell->textLabel()->setText(sections[ip.section][ip.row]);
    return cell;
  }
  std::string tableView_titleForHeaderInSection(TableView*, int s) override {
    // When titles is shorter than sections, the extra sections get an empty title. The layout test
    // expects a section with an empty title to have no header view and no header height.
    return s < static_cast<int>(titles.size()) ? titles[s] : std::string();
  }
  bool tableView_canEditRowAtIndexPath(TableView*, IndexPath) override { return editable; }
  void tableView_commitEditingStyle_forRowAtIndexPath(TableView* tv, TableViewCellEditingStyle style,
                                                      IndexPath ip) override {
    // Only Delete is handled; any other editing style leaves the model untouched.
    if (style != TableViewCellEditingStyle::Delete) return;
    committed.push_back(ip);
    // The row is erased before the table is told, so the table's recount matches. The last test
    // shows a deletion the source has not made is turned into a reload instead.
    sections[ip.section].erase(sections[ip.section].begin() + ip.row);
    tv->deleteRowsAtIndexPaths_withRowAnimation({ip}, TableViewRowAnimation::Right);
    // Leaving editing mode here is why the swipe test finds isEditing() false after the commit.
    tv->setEditing_animated(false, true);
  }
  double tableView_heightForRowAtIndexPath(TableView*, IndexPath ip) override {
    auto it = heights.find(ip);
    return it == heights.end() ? -1 : it->second;
  }
  void tableView_didSelectRowAtIndexPath(TableView*, IndexPath ip) override { selected.push_back(ip); }
};

class TableTest : public uitest::ControllerFixture {
 protected:
  // The data source and delegate point at the member `rows`, which lives as long as the fixture.
  TableTest() {
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window->addSubview(table);
  }
  Rows rows;
  // A height of 440 holds exactly ten rows at the 44-point height these tests expect.
  std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 320, 440));
};

TEST_F(TableTest, OnlyRowsInViewGetCellsAndScrolledAwayCellsAreReused) {
  rows.sections = {Rows::numbered(10000)};
  table->reloadData();
  // 10000 rows × 44 points gives a content height of 440000.
  EXPECT_EQ(table->contentSize().height, 10000 * 44);
  EXPECT_EQ(table->visibleCells().size(), 10u);  // 440 / 44
  EXPECT_EQ(controllers.visibleRowTexts(*table).front(), "Row 0");
  const int madeAtStart = rows.made;
  // Ten rows fill the view, and one more cell is allowed for a row partly in view.
  EXPECT_LE(madeAtStart, 11);

  // Drag up by 220 points: five rows scroll away, five come in.
  driver.drag({160, 400}, {160, 180}, 10);
  // Dragging from y 400 to y 180 moves the content 220 points, which is 220 / 44 = 5 rows. So row
  // 5 is now on top and row 5 + 10 − 1 = 14 is last.
  EXPECT_EQ(table->contentOffset().y, 220);
  auto texts = controllers.visibleRowTexts(*table);
  EXPECT_EQ(texts.front(), "Row 5");
  EXPECT_EQ(texts.back(), "Row 14");

  // Far down by wheel: still no more cells than fit on screen, plus one.
  for (int i = 0; i < 250; ++i) driver.scrollWheel({160, 200}, 0, -2000);
  // 250 wheel steps of 2000 points ask for 500000. The offset stops at 440000 − 440 = 439560.
  EXPECT_EQ(table->contentOffset().y, 10000 * 44 - 440);  // stops at the end
  EXPECT_EQ(controllers.visibleRowTexts(*table).back(), "Row 9999");
  // Passing ten thousand rows built at most one cell beyond those made at the start, so every
  // other row reused a cell.
  EXPECT_LE(rows.made, madeAtStart + 1);
  EXPECT_TRUE(rows.selected.empty());  // scrolling selects nothing
}

TEST_F(TableTest, TapSelectsTheRowUnderTheFingerAndDeselectClears) {
  rows.sections = {Rows::numbered(30)};
  // An offset of 88 scrolls two rows away, so row 3 sits 44 points below the table's top.
  table->setContentOffset({0, 88});
  ASSERT_TRUE(controllers.tapRow(*table, {0, 3}));
  ASSERT_EQ(rows.selected.size(), 1u);
  EXPECT_EQ(rows.selected[0], (IndexPath{0, 3}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected());
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->textLabel()->isHighlighted());
  table->deselectRowAtIndexPath_animated({0, 3}, true);
  EXPECT_FALSE(table->indexPathForSelectedRow());
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 3})->isSelected());
  // A selected row's cell, reused for another row, does not look selected.
  ASSERT_TRUE(controllers.tapRow(*table, {0, 3}));
  // Scrolling row 29 to the bottom gives an offset of 30·44 − 440 = 880, which shows rows 20–29.
  // The cell that showed selected row 3 is now reused for one of those rows.
  table->scrollToRowAtIndexPath_atScrollPosition_animated({0, 29}, TableViewScrollPosition::Bottom, false);
  for (auto* cell : table->visibleCells()) EXPECT_FALSE(cell->isSelected());
}

TEST_F(TableTest, SectionsHeadersAndRowHeights) {
  rows.sections = {Rows::numbered(2, "A"), Rows::numbered(3, "B"), Rows::numbered(1, "C")};
  rows.titles = {"First", "", "Third"};
  rows.heights[{1, 1}] = 80;
  table->setSectionHeaderHeight(30);
  table->reloadData();
  EXPECT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(table->numberOfRowsInSection(1), 3);
  // Header of section 0, two rows, no header for the untitled section 1.
  EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 0, 320, 30));
  // Header 30 plus section 0's two rows (88) puts row {1,0} at y 118. Section 1 has no title, so
  // no header sits before it.
  EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), Rect(0, 30 + 88, 320, 44));
  EXPECT_EQ(table->rectForRowAtIndexPath({1, 1}).height(), 80);
  // Working down: 30 + 88 (section 0) + 44 + 80 + 44 (section 1's rows) = 286.
  EXPECT_EQ(table->rectForHeaderInSection(2).y(), 30 + 88 + 44 + 80 + 44);
  // Row {1,1} runs from y 162 to y 242, so y 241 is its last point.
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 30 + 88 + 44 + 79}), (IndexPath{1, 1}));
  EXPECT_FALSE(table->indexPathForRowAtPoint({10, 5}));  // on a header
  ASSERT_NE(table->headerViewForSection(0), nullptr);
  EXPECT_EQ(table->headerViewForSection(1), nullptr);
  // A tap on a header selects nothing.
  driver.tapAt({160, 10});
  EXPECT_TRUE(rows.selected.empty());
  ASSERT_TRUE(controllers.tapRow(*table, {2, 0}));
  EXPECT_EQ(rows.selected.back(), (IndexPath{2, 0}));
}

TEST_F(TableTest, PlainHeaderStaysPinnedWhileItsSectionScrolls) {
  rows.sections = {Rows::numbered(20, "A"), Rows::numbered(20, "B")};
  rows.titles = {"First", "Second"};
  table->reloadData();
  table->setContentOffset({0, 100});
  // The expected numbers imply a 22-point default header. At offset 100 the header follows the
  // visible top instead of scrolling away.
  EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 100);
  table->setContentOffset({0, 22 + 20 * 44 - 10});                          // section 0 almost gone
  // Section 0 ends at 22 + 880 = 902. At offset 892 a pinned header would reach 914, so it is
  // pushed up to end at 902, that is, y 880.
  EXPECT_EQ(table->headerViewForSection(0)->frame().maxY(), 22 + 20 * 44);  // pushed up by its section's end
}

TEST_F(TableTest, SwipeDeleteCommitsAndRemovesOnlyThatRow) {
  rows.sections = {Rows::numbered(5)};
  rows.editable = true;
  table->reloadData();
  ASSERT_TRUE(controllers.swipeDelete(*table, {0, 2}));
  ASSERT_EQ(rows.committed.size(), 1u);
  EXPECT_EQ(rows.committed[0], (IndexPath{0, 2}));
  // Row 2 is gone, and the remaining four rows all fit in view.
  EXPECT_EQ(controllers.visibleRowTexts(*table), (std::vector<std::string>{"Row 0", "Row 1", "Row 3", "Row 4"}));
  EXPECT_FALSE(table->isEditing());
  EXPECT_TRUE(rows.selected.empty());
}

TEST_F(TableTest, SwipeIsRefusedForRowsThatCannotBeEditedAndTapCancelsAnOpenDelete) {
  rows.sections = {Rows::numbered(5)};
  table->reloadData();
  EXPECT_FALSE(controllers.swipeDelete(*table, {0, 1}));  // no Delete button appears
  rows.editable = true;
  TableViewCell* cell = table->cellForRowAtIndexPath({0, 1});
  // Right to left by 170 points at mid height of the 44-point cell, in the cell's own coordinates.
  driver.dragInView(cell, {250, 22}, {80, 22});
  ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
  EXPECT_TRUE(table->isEditing());
  // The tap closes the open delete, and the counts below show it selected nothing.
  ASSERT_TRUE(controllers.tapRow(*table, {0, 4}));  // taps elsewhere put the row back, selecting nothing
  EXPECT_EQ(cell->deleteConfirmationButton(), nullptr);
  EXPECT_TRUE(rows.selected.empty());
  EXPECT_TRUE(rows.committed.empty());
}

TEST_F(TableTest, SelectionWhileEditingOnlyWhenAllowed) {
  rows.sections = {Rows::numbered(5)};
  table->setEditing(true);
  // While editing, a tap selects only after setAllowsSelectionDuringEditing(true).
  controllers.tapRow(*table, {0, 1});
  EXPECT_TRUE(rows.selected.empty());
  table->setAllowsSelectionDuringEditing(true);
  controllers.tapRow(*table, {0, 1});
  EXPECT_EQ(rows.selected.size(), 1u);
}

TEST_F(TableTest, DeletingRowsTheDataSourceStillHasReloadsInstead) {
  rows.sections = {Rows::numbered(5)};
  table->reloadData();
  // The table expects the source to report 4 rows. It still reports 5, and the checks below show
  // the table reloading to 5.
  table->deleteRowsAtIndexPaths_withRowAnimation({{0, 1}}, TableViewRowAnimation::Fade);  // the source kept 5
  EXPECT_EQ(table->numberOfRowsInSection(0), 5);
  EXPECT_EQ(controllers.visibleRowTexts(*table).size(), 5u);
  // Row 9 is past the last row, and the count stays 5.
  table->deleteRowsAtIndexPaths_withRowAnimation({{0, 9}}, TableViewRowAnimation::Fade);  // no such row
  EXPECT_EQ(table->numberOfRowsInSection(0), 5);
}

TEST_F(TableTest, ScrollToRowPositions) {
  rows.sections = {Rows::numbered(100)};
  struct Case {
    TableViewScrollPosition position;
    int row;
    double offset;
  } cases[] = {
      {TableViewScrollPosition::Top, 7, 7 * 44},
      {TableViewScrollPosition::Middle, 20, 20 * 44 + 22 - 220},
      {TableViewScrollPosition::Bottom, 20, 21 * 44 - 440},
      {TableViewScrollPosition::Top, 99, 100 * 44 - 440},  // clamped at the end
      {TableViewScrollPosition::Top, 0, 0},
  };
  for (const auto& c : cases) {
    table->scrollToRowAtIndexPath_atScrollPosition_animated({0, c.row}, c.position, false);
    EXPECT_EQ(table->contentOffset().y, c.offset) << "row " << c.row;
    // After each scroll the target row is in view, so it has a cell.
    EXPECT_NE(table->cellForRowAtIndexPath({0, c.row}), nullptr);
  }
}

TEST_F(TableTest, ControllerIsItsTablesSourceAndClearsSelectionOnAppear) {
  struct List : TableViewController {
    int tableView_numberOfRowsInSection(TableView*, int) override { return 3; }
    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView*, IndexPath ip) override {
      // Nothing is dequeued here, so every call builds a new cell.
      auto c = TableViewCell::initWithStyle_reuseIdentifier(TableViewCellStyle::Default, "c");
      c->textLabel()->setText("item " + std::to_string(ip.row));
      c->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
      return c;
    }
  };
  auto list = std::make_shared<List>();
  controllers.showRoot(list);
  EXPECT_EQ(list->tableView()->dataSource(), list.get());
  EXPECT_EQ(controllers.visibleRowTexts(*list->tableView()), (std::vector<std::string>{"item 0", "item 1", "item 2"}));
  ASSERT_TRUE(controllers.tapRow(*list->tableView(), {0, 1}));
  EXPECT_TRUE(list->tableView()->indexPathForSelectedRow());
  // Calling viewWillAppear clears the selection made by the tap above.
  list->viewWillAppear(false);
  EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
}

TEST_F(TableTest, DragScrollsAlongTheTableInATurnedInterface) {
  struct Screen : ViewController {
    Rows* rows;
    std::shared_ptr<TableView> t;
    explicit Screen(Rows* r) : ViewController(std::string()), rows(r) {}
    void loadView() override {
      t = std::make_shared<TableView>(Rect(0, 0, 320, 480));
      // Flexible width and height let the rotation resize the table from 320×480 to 480×320.
      t->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
      t->setDataSource(rows);
      t->setDelegate(rows);
      setView(t);
    }
  };
  // The fixture's table is removed so only the screen's table is in the window.
  table->removeFromSuperview();
  rows.sections = {Rows::numbered(100)};
  auto screen = std::make_shared<Screen>(&rows);
  controllers.showRoot(screen);
  ASSERT_TRUE(ViewController::rotateWindowToOrientation(*window, InterfaceOrientation::LandscapeLeft));
  EXPECT_EQ(screen->t->bounds().size, (Size{480, 320}));
  // Up the table's own vertical, whatever way that lies on the screen.
  driver.dragInView(screen->t.get(), {240, 300}, {240, 100});
  EXPECT_EQ(screen->t->contentOffset().y, 200);
  EXPECT_TRUE(rows.selected.empty());
}

TEST_F(TableTest, RendersRowsSeparatorsAndSelection) {
  rows.sections = {Rows::numbered(3, "Song "), Rows::numbered(3, "Clip ")};
  rows.titles = {"Music", "Videos"};
  table->reloadData();
  table->cellForRowAtIndexPath({0, 1})->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
  controllers.tapRow(*table, {1, 0});
  testsupport::TempDir dir;
  // At scale 2 each point is two pixels, so the point coordinates below are doubled.
  uitest::SurfacePtr s(Renderer::renderToSurface(*window, 2));
  // The selected row is blue, a plain row white, a separator grey.
  const Rect sel = table->rectForRowAtIndexPath({1, 0});
  // Point x 300 (pixel 600) is near the row's right edge, clear of its text.
  auto blue = uitest::pixelAt(s.get(), 2 * 300, static_cast<int>(2 * sel.midY()));
  EXPECT_GT(blue.b, 200);
  EXPECT_LT(blue.r, 60);
  const Rect plain = table->rectForRowAtIndexPath({0, 0});
  EXPECT_TRUE(
      uitest::near(uitest::pixelAt(s.get(), 2 * 300, static_cast<int>(2 * plain.y() + 10)), {255, 255, 255, 255}));
  // The last pixel row inside row 0's bottom edge is where the separator is drawn.
  auto line = uitest::pixelAt(s.get(), 2 * 300, static_cast<int>(2 * plain.maxY() - 1));
  EXPECT_LT(line.r, 240);
  EXPECT_GT(line.r, 180);
  // Only when this environment variable names a folder is the picture kept, as table.png.
  if (const char* keep = std::getenv("PETREL_KEEP_PNG")) {
    driver.writePNG(std::string(keep) + "/table.png", 2);
  }
}

TEST_F(TableTest, WindowRepaintAfterScrollingMatchesAFreshPicture) {
  rows.sections = {Rows::numbered(200)};
  rows.titles = {"All"};
  table->reloadData();
  // The first render fills the backing store. The render after the wheel repaints only what
  // changed.
  window->renderChanges(1);
  // 130 points is not a multiple of 44, so rows are left cut at the edges.
  driver.scrollWheel({160, 200}, 0, -130);
  window->renderChanges(1);
  uitest::SurfacePtr fresh(Renderer::renderToSurface(*window, 1));
  cairo_surface_t* store = window->backingStore();
  int differing = 0;
  // Every third pixel of the 320×480 window is compared, with a tolerance of 8 per pixel.
  for (int y = 0; y < 480; y += 3) {
    for (int x = 0; x < 320; x += 3)
      differing += !uitest::near(uitest::pixelAt(store, x, y), uitest::pixelAt(fresh.get(), x, y), 8);
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(TableTest, GroupedSectionsAreInsetCardsOnAGreyGround) {
  table->removeFromSuperview();
  auto grouped = std::make_shared<TableView>(Rect(0, 0, 320, 440), TableViewStyle::Grouped);
  grouped->setDataSource(&rows);
  grouped->setDelegate(&rows);
  window->addSubview(grouped);
  rows.sections = {Rows::numbered(2, "Option "), Rows::numbered(1, "Timer ")};
  rows.titles = {"Playback", "Sleep"};
  grouped->reloadData();
  const Rect first = grouped->rectForRowAtIndexPath({0, 0});
  // A 10-point inset on each side: 10 + 300 + 10 = 320.
  EXPECT_EQ(first.x(), 10);
  EXPECT_EQ(first.width(), 300);
  // Grouped sections leave a gap between one section's last row and the next header.
  EXPECT_GT(grouped->rectForHeaderInSection(1).y(), grouped->rectForRowAtIndexPath({0, 1}).maxY());
  uitest::SurfacePtr s(Renderer::renderToSurface(*window, 1));
  // Point x 4 is inside the 10-point margin and shows the grey ground; x 300 is inside the white
  // card.
  EXPECT_TRUE(uitest::near(uitest::pixelAt(s.get(), 4, static_cast<int>(first.midY())), {240, 240, 245, 255}, 3));
  EXPECT_TRUE(uitest::near(uitest::pixelAt(s.get(), 300, static_cast<int>(first.midY())), {255, 255, 255, 255}, 3));
  if (const char* keep = std::getenv("PETREL_KEEP_PNG")) driver.writePNG(std::string(keep) + "/grouped.png", 2);
}

}  // namespace
