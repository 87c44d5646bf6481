// The track chooser: its rows, what a tap reports, its title, and the
// layout it is built from.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/CustomHeader.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "player/SelectorViewController.h"

namespace {

using Strings = std::vector<std::string>;

// One report to the parent: the row's text, the subtitle flag and the index. Defaulted equality
// lets whole vectors of reports be compared, and PrintTo makes gtest print a failing entry as a
// readable triple.
struct Choice {
  std::string string;
  bool isSubtitle;
  int index;
  bool operator==(const Choice&) const = default;
  friend void PrintTo(const Choice& c, std::ostream* os) {
    *os << "{\"" << c.string << "\", " << c.isSubtitle << ", " << c.index << "}";
  }
};

// Receives the chooser's selection calls and keeps each one in arrival order, so a test can
// compare the full sequence of taps.
class RecordingParent : public SelectorParent {
 public:
  std::vector<Choice> choices;
  void selectorDidSelectString_subtitle(const std::string& string, bool isSubtitle, int index) override {
    choices.push_back({string, isSubtitle, index});
  }
};

// The red channel of a pixel of an ARGB32 surface over an opaque window.
int pixel(cairo_surface_t* s, int x, int y) {
  // Drawing must be flushed before the raw memory is read, or the bytes may not yet hold what was
  // drawn.
  cairo_surface_flush(s);
  // Rows are found by the stride, the byte length of a row, which may be more than four bytes
  // times the width.
  const unsigned char* row =
      cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
  // In CAIRO_FORMAT_ARGB32 each pixel is one native-endian 32-bit word with red in bits 16 to 23;
  // the shift and mask give that byte, 0 to 255.
  return (reinterpret_cast<const uint32_t*>(row)[x] >> 16) & 0xff;
}

// Each test gets a fresh virtual-clock loop, a 480x320 window, a driver, a recording parent and a
// chooser bound to a shared, initially empty track list.
class SelectorTest : public ::testing::Test {
 protected:
  SelectorTest() {
    // Members are built in declaration order before this body runs, so the loop, window and driver
    // already exist here.
    loop.makeMain();
    // English makes the default title read "Select Track"; the destructor clears the preference so
    // later tests do not inherit it.
    base::Bundle::main().setPreferredLanguages({"en"});
    chooser = std::make_shared<SelectorViewController>();
    chooser->setSelectorParent(&parent);
    // The chooser gets the same shared_ptr, so tests change its rows by writing through `tracks`.
    chooser->setSelectorArray(tracks);
    window->makeKeyAndVisible();
  }
  ~SelectorTest() override { base::Bundle::main().setPreferredLanguages({}); }

  // Puts the chooser's view in the window and loads its rows.
  ui::TableView& show() {
    // The rows are reloaded and the window laid out before returning, so the cells and header
    // exist when the caller queries the table.
    window->addSubview(chooser->view());
    chooser->reloadSelectorList();
    window->layoutIfNeeded();
    return *chooser->selectorTable();
  }
  Strings rowTexts() {
    ui::TableView& table = show();
    Strings out;
    // Only section 0 is read. A missing cell becomes "<no cell>", so it shows up in the failure
    // message instead of being dereferenced.
    for (int r = 0; r < table.numberOfRowsInSection(0); ++r) {
      ui::TableViewCell* cell = table.cellForRowAtIndexPath({0, r});
      out.push_back(cell ? cell->textLabel()->text() : "<no cell>");
    }
    return out;
  }
  std::string headerText() {
    ui::View* header = show().headerViewForSection(0);
    if (!header) return "<no header>";
    // The header's text is its first Label subview; "<no header>" and "<no label>" mark the two
    // ways it can be absent.
    for (auto& sub : header->subviews()) {
      if (auto* label = dynamic_cast<ui::Label*>(sub.get())) return label->text();
    }
    return "<no label>";
  }

  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 480, 320));
  // The driver refers to both the window and the loop, so it must be declared after them to be
  // built after them.
  ui::TestDriver driver{*window, &loop};
  RecordingParent parent;
  std::shared_ptr<Strings> tracks = std::make_shared<Strings>();
  std::shared_ptr<SelectorViewController> chooser;
};

// Checks that the layout loads without error, that the table's data source and delegate are the
// chooser, and that neither view paints a background.
TEST_F(SelectorTest, TheLayoutGivesATransparentTableWiredToTheChooser) {
  auto view = chooser->view();
  ASSERT_TRUE(chooser->layoutError().empty()) << chooser->layoutError();
  ASSERT_TRUE(chooser->selectorTable());
  EXPECT_EQ(chooser->selectorTable()->dataSource(), chooser.get());
  EXPECT_EQ(chooser->selectorTable()->delegate(), chooser.get());
  EXPECT_EQ(view->backgroundColor(), ui::Color::clearColor());
  EXPECT_EQ(chooser->selectorTable()->backgroundColor(), ui::Color::clearColor());
  EXPECT_FALSE(chooser->selectorTable()->backgroundView());
}

// Covers every pairing of an empty or two-entry list with the "None" option on or off; when on,
// "None" is row 0 and the strings follow in order.
TEST_F(SelectorTest, RowsAreTheStringsWithAnOptionalNoneRowFirst) {
  struct Case {
    Strings strings;
    bool none;
    Strings rows;
  } cases[] = {
      {{}, true, {"None"}},
      {{}, false, {}},
      {{"English", "Deutsch"}, true, {"None", "English", "Deutsch"}},
      {{"English", "Deutsch"}, false, {"English", "Deutsch"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rows));
    *tracks = c.strings;
    chooser->setUseNoneOption(c.none);
    EXPECT_EQ(rowTexts(), c.rows);
  }
  ui::TableView& table = show();
  // Row 1 exists here only because the last case left two strings and the "None" row.
  EXPECT_EQ(table.rectForRowAtIndexPath({0, 1}).height(), SelectorViewController::kRowHeight);
  EXPECT_EQ(table.rectForHeaderInSection(0).height(), SelectorViewController::kHeaderHeight);
}

TEST_F(SelectorTest, ATapReportsTheRowsTextFlagAndIndexSoLookAlikeTracksStayApart) {
  // Two tracks that read the same, and one whose title is "None".
  *tracks = {"und", "und", "None"};
  chooser->setUseNoneOption(true);
  chooser->setIsSubtitle(true);
  ui::TableView& table = show();
  // Rows are tapped out of order. With "None" on, row r reports track r-1: row 2 gives ("und", 1),
  // row 1 gives ("und", 0), row 3 gives the track titled "None" at index 2, and row 0 gives "" and
  // -1. Only the index tells apart the two "und" tracks, and the real "None" track from the
  // option.
  for (int row : {2, 1, 3, 0}) {
    ui::TableViewCell* cell = table.cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell) << row;
    ASSERT_TRUE(driver.tap(cell)) << row;
  }
  EXPECT_EQ(parent.choices,
            (std::vector<Choice>{{"und", true, 1}, {"und", true, 0}, {"None", true, 2}, {"", true, -1}}));
  // After the taps the view is still in the window: the chooser does not remove itself.
  EXPECT_TRUE(chooser->view()->superview());  // the parent hides it, not the list
}

TEST_F(SelectorTest, TheStringsAreSharedWithTheirOwnerNotCopied) {
  *tracks = {"English"};
  EXPECT_EQ(rowTexts(), Strings{"English"});
  // The append goes through the owner's pointer, and the next reload shows it without another
  // setSelectorArray call.
  tracks->push_back("Français");
  EXPECT_EQ(rowTexts(), (Strings{"English", "Français"}));
}

TEST_F(SelectorTest, ARowGoneFromAShrunkListReportsNothingAndTheListCatchesUp) {
  *tracks = {"a", "b", "c"};
  ui::TableView& table = show();
  tracks->resize(1);  // changed by its owner, not reloaded yet
  // The delegate is called directly for row 2; with one string left that row has no entry, so
  // nothing is reported, and afterwards the table counts one row.
  chooser->tableView_didSelectRowAtIndexPath(&table, {0, 2});
  EXPECT_TRUE(parent.choices.empty());
  EXPECT_EQ(table.numberOfRowsInSection(0), 1);
}

TEST_F(SelectorTest, TheHeaderShowsTheTitleAsItIsWhenTheTableAsks) {
  // selectorTitle hands out a pointer to the stored string, so writing through it changes what the
  // header shows at its next query, with no setter.
  EXPECT_EQ(*chooser->selectorTitle(), "Select Track");
  EXPECT_EQ(headerText(), "Select Track");
  // The player screen edits the string in place.
  *chooser->selectorTitle() = "Select Subtitle";
  EXPECT_EQ(headerText(), "Select Subtitle");
  EXPECT_EQ(chooser->tableView_titleForHeaderInSection(chooser->selectorTable().get(), 0), "Select Subtitle");
}

TEST_F(SelectorTest, TheTitleStartsInThePreferredLanguage) {
  // The preference is set before the controller is built, so its starting title comes out in that
  // language; the fixture's destructor resets the preference.
  base::Bundle::main().setPreferredLanguages({"zh-Hans"});
  SelectorViewController chinese;
  EXPECT_EQ(*chinese.selectorTitle(), "选择音轨");
}

TEST_F(SelectorTest, AdjustFrameSizeKeepsTheOrigin) {
  // The frame starts at (12, 34); after the resize only the size has changed, and the table takes
  // the new size too.
  chooser->view()->setFrame(ui::Rect(12, 34, 240, 220));
  chooser->adjustFrameSize({300, 150});
  EXPECT_EQ(chooser->view()->frame(), ui::Rect(12, 34, 300, 150));
  EXPECT_EQ(chooser->selectorTable()->frame().size, (ui::Size{300, 150}));  // the table follows
}

TEST_F(SelectorTest, RowsAreHalfWhiteGlassWithWhiteTextOverThePicture) {
  *tracks = {"English (aac)", "日本語 (ac3)"};
  chooser->setUseNoneOption(true);
  window->setBackgroundColor(ui::Color::blackColor());
  ui::TableView& table = show();
  // Scale 1 makes one view point one pixel, so window coordinates address the surface directly.
  cairo_surface_t* s = ui::Renderer::renderToSurface(*window, 1);
  ASSERT_TRUE(s);
  // Converting to nullptr gives window coordinates, which match surface pixels at this scale.
  const ui::Rect row = table.convertRect_toView(table.rectForRowAtIndexPath({0, 1}), nullptr);
  const ui::Rect header = table.convertRect_toView(table.rectForHeaderInSection(0), nullptr);
  // White 0.5 at alpha 0.5 over black; the header has no fill.
  EXPECT_NEAR(pixel(s, int(row.maxX()) - 3, int(row.midY())), 64, 3);
  EXPECT_EQ(pixel(s, int(header.maxX()) - 3, int(header.minY()) + 2), 0);
  // Some text is white.
  int brightest = 0;
  // Scans the row's middle line for its brightest red value; above 240 means some glyph pixels are
  // near white.
  for (int x = int(row.minX()); x < int(row.maxX()); ++x) brightest = std::max(brightest, pixel(s, x, int(row.midY())));
  EXPECT_GT(brightest, 240);
  // The surface from renderToSurface is released by the test.
  cairo_surface_destroy(s);
}

// The entry in use is ticked, and only it; the "None" row stands for no
// track, and an entry no longer in the list ticks nothing.
TEST_F(SelectorTest, TheEntryInUseIsTickedAndNoOther) {
  // chosen is what setChosenIndex gets: a track index, -1 for the "None" option, or nullopt for
  // nothing. tickedRow is the row expected to carry the checkmark; for "TrackAfterNone", track 2
  // sits at row 3 because "None" takes row 0.
  struct Case {
    const char* name;
    bool useNone;
    std::optional<int> chosen;
    int tickedRow;  // -1: none
  };
  *tracks = {"English", "Deutsch", "English"};
  for (const Case& c :
       {Case{"SecondTrack", false, 1, 1}, Case{"FirstTrack", false, 0, 0}, Case{"TrackAfterNone", true, 2, 3},
        Case{"None", true, -1, 0}, Case{"NothingChosen", true, std::nullopt, -1},
        Case{"NoneWithoutItsRow", false, -1, -1}, Case{"PastTheList", true, 3, -1}}) {
    chooser->setUseNoneOption(c.useNone);
    chooser->setChosenIndex(c.chosen);
    ui::TableView& table = show();
    for (int r = 0; r < table.numberOfRowsInSection(0); ++r) {
      ui::TableViewCell* cell = table.cellForRowAtIndexPath({0, r});
      ASSERT_NE(cell, nullptr) << c.name;
      // Every row is checked both ways: the expected row must have the checkmark and each other
      // row must not.
      EXPECT_EQ(cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark, r == c.tickedRow)
          << c.name << ", row " << r;
    }
  }
}

// The header is the drawn section header, with the title in white and
// nothing else of it over the picture.
TEST_F(SelectorTest, TheHeaderIsTheDrawnSectionHeaderWithOnlyItsTitleShowing) {
  *tracks = {"English"};
  window->setBackgroundColor(ui::Color::blackColor());
  ui::TableView& table = show();
  // The header must be a CustomHeader, not merely some view with a label.
  auto* header = dynamic_cast<CustomHeader*>(table.headerViewForSection(0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->titleLabel()->text(), "Select Track");
  EXPECT_EQ(header->titleLabel()->textColor(), ui::Color::whiteColor());
  cairo_surface_t* s = ui::Renderer::renderToSurface(*window, 1);
  ASSERT_TRUE(s);
  const ui::Rect r = table.convertRect_toView(table.rectForHeaderInSection(0), nullptr);
  // Left of the centred title, top to bottom: the picture (black) shows.
  int covered = 0;
  // Counts pixel rows, 2 pixels in from the header's left edge, whose red is not black; any count
  // above zero means part of the header is painted there.
  for (int y = int(r.minY()); y < int(r.maxY()); ++y) covered += pixel(s, int(r.minX()) + 2, y) != 0;
  EXPECT_EQ(covered, 0) << "rows of the header drawn over the picture";
  cairo_surface_destroy(s);
}

TEST_F(SelectorTest, TurnsOnlyToPortrait) {
  // Autorotation is on, but of the four orientations only Portrait is accepted.
  EXPECT_TRUE(chooser->shouldAutorotate());
  EXPECT_TRUE(chooser->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
  for (auto o : {ui::InterfaceOrientation::PortraitUpsideDown, ui::InterfaceOrientation::LandscapeLeft,
                 ui::InterfaceOrientation::LandscapeRight}) {
    EXPECT_FALSE(chooser->shouldAutorotateToInterfaceOrientation(o));
  }
}

}  // namespace
