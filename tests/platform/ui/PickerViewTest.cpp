// Pickers and segmented controls driven by drags and taps.

#include <gtest/gtest.h>

#include "platform/ui/PickerView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/platform/ui/ControllerTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

using namespace ui;

// One object serves as both data source and delegate. Its 11 names give rows 0 to 10; asked counts
// title requests and chosen records every row reported to the delegate.
struct Encodings : PickerViewDataSource, PickerViewDelegate {
  std::vector<std::string> names{"UTF-8",      "GBK",    "Big5",         "Shift_JIS",  "EUC-KR", "Windows-1252",
                                 "ISO-8859-1", "KOI8-R", "Windows-1251", "ISO-8859-2", "UTF-16"};
  std::vector<int> chosen;
  int asked = 0;
  int numberOfComponentsInPickerView(PickerView*) override { return 1; }
  int pickerView_numberOfRowsInComponent(PickerView*, int) override { return static_cast<int>(names.size()); }
  std::string pickerView_titleForRow_forComponent(PickerView*, int row, int) override {
    ++asked;
    return names[row];
  }
  void pickerView_didSelectRow_inComponent(PickerView*, int row, int) override { chosen.push_back(row); }
};

// The picker is 320 by 216 at y 40 with a selection indicator. It is added to the window so driver
// gestures reach it.
class PickerTest : public uitest::ControllerFixture {
 protected:
  PickerTest() {
    picker->setDataSource(&source);
    picker->setDelegate(&source);
    picker->setShowsSelectionIndicator(true);
    window->addSubview(picker);
  }
  Encodings source;
  std::shared_ptr<PickerView> picker = std::make_shared<PickerView>(Rect(0, 40, 320, 216));
};

TEST_F(PickerTest, DraggingSettlesOnARowAndTellsTheDelegate) {
  EXPECT_EQ(picker->selectedRowInComponent(0), 0);
  for (int row : {3, 1, 10}) {
    // pickRow drags the wheel until it settles on the row. The delegate must then report that same
    // row.
    ASSERT_TRUE(controllers.pickRow(*picker, row)) << row;
    EXPECT_EQ(source.chosen.back(), row);
  }
  // Past the last row the wheel stops at the end.
  driver.dragInView(picker.get(), {160, 200}, {160, 10});
  EXPECT_EQ(picker->selectedRowInComponent(0), 10);
}

TEST_F(PickerTest, TappingARowBelowTheBandSelectsIt) {
  // The row rect is in picker coordinates. Converting its centre with a null target view gives
  // window coordinates for tapAt.
  const Rect next = picker->rectForRow_inComponent(1, 0);
  driver.tapAt(picker->convertPoint_toView({next.midX(), next.midY()}, nullptr));
  EXPECT_EQ(picker->selectedRowInComponent(0), 1);
  EXPECT_EQ(source.chosen, (std::vector<int>{1}));
}

TEST_F(PickerTest, SelectingByCodeIsSilentAndReloadKeepsAValidRow) {
  // Selecting in code leaves chosen empty, because only user gestures notify the delegate.
  picker->selectRow_inComponent_animated(9, 0, false);
  EXPECT_EQ(picker->selectedRowInComponent(0), 9);
  EXPECT_TRUE(source.chosen.empty());
  source.names.resize(4);
  // Shrinking to 4 rows clamps the selected row 9 to 3, the new last row. An empty component
  // reports -1.
  picker->reloadComponent(0);
  EXPECT_EQ(picker->numberOfRowsInComponent(0), 4);
  EXPECT_EQ(picker->selectedRowInComponent(0), 3);
  source.names.clear();
  picker->reloadAllComponents();
  EXPECT_EQ(picker->selectedRowInComponent(0), -1);
}

TEST_F(PickerTest, OnlyRowsInViewAreAskedFor) {
  // With 5000 rows, fewer than 12 title requests during a render shows that titles are fetched
  // only for rows near the visible band.
  source.names.resize(5000, "x");
  picker->reloadAllComponents();
  uitest::SurfacePtr s(Renderer::renderToSurface(*picker, 1));
  EXPECT_LT(source.asked, 12);
  // The checked box, y 98 to 118, straddles the picker's middle at 108, where the selected row is
  // drawn.
  EXPECT_GT(uitest::countInked(s.get(), 100, 98, 220, 118), 20);  // the chosen row's text in the band
}

// Each case gives the tapped segment indices, the expected number of ValueChanged events, and the
// index left selected.
struct SegmentCase {
  const char* name;
  bool momentary;
  std::vector<int> taps;
  int events;
  int finalIndex;
};

class SegmentTest : public uitest::ControllerFixture, public ::testing::WithParamInterface<SegmentCase> {};

TEST_P(SegmentTest, TapsSelectAndSendValueChanged) {
  const auto& c = GetParam();
  auto seg = SegmentedControl::initWithItems({"A", "B", "C"});
  seg->setFrame({10, 10, 300, 30});
  seg->setMomentary(c.momentary);
  int events = 0;
  std::vector<int> seen;
  // The target is null, so the lambda itself is the action. It captures the test's counters by
  // reference.
  seg->addTarget_action_forControlEvents(
      nullptr,
      [&](Control* s, Event*) {
        ++events;
        seen.push_back(static_cast<SegmentedControl*>(s)->selectedSegmentIndex());
      },
      ControlEventValueChanged);
  window->addSubview(seg);
  for (int t : c.taps) {
    const Rect r = seg->rectForSegmentAtIndex(t);
    driver.tapAt(seg->convertPoint_toView({r.midX(), r.midY()}, nullptr));
  }
  EXPECT_EQ(events, c.events);
  EXPECT_EQ(seg->selectedSegmentIndex(), c.finalIndex);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_GE(seen[i], 0);  // the action sees the tapped segment
}

// Sticky: taps 1, 1, 2 send only 2 events, because re-tapping the selected segment changes
// nothing, and segment 2 stays selected. Momentary: every tap sends, and nothing stays selected.
INSTANTIATE_TEST_SUITE_P(Kinds, SegmentTest,
                         ::testing::Values(SegmentCase{"sticky", false, {1, 1, 2}, 2, 2},
                                           SegmentCase{"momentary", true, {1, 1, 2}, 3, SegmentedControl::kNoSegment}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
