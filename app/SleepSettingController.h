#pragma once

#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class SettingViewController;
namespace ui {
class Button;
class Control;
}  // namespace ui

// The sleep-timer list the settings page lays over itself: an on/off row
// for "usesleep" and five lengths for "sleep". Choosing a length stores it
// and has the settings page fade the list out; the on/off row leaves it
// open. The player screen's play tick stops playback when the timer runs
// out. The view comes from the layout "SleepSettingController". Main
// thread only.
class SleepSettingController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 50;
  static constexpr int kLabelTag = 1001;
  static constexpr int kImageTag = 1000;

  struct Duration {
    const char* text;  // shown as it stands, not localized
    int seconds;
  };
  static constexpr Duration kDurations[] = {
      {"10 mins", 600}, {"20 mins", 1200}, {"30 mins", 1800}, {"60 mins", 3600}, {"90 mins", 5400}};
  static constexpr int kDurationCount = sizeof(kDurations) / sizeof(kDurations[0]);

  SleepSettingController();
  ~SleepSettingController() override;

  // Not owned.
  SettingViewController* parentDel() const { return parentDel_; }
  void setParentDel(SettingViewController* parent) { parentDel_ = parent; }

  void SwitchChangeClick(ui::Control* sender);
  void adjustFrameSize(ui::Size size);

  int numberOfSectionsInTableView(ui::TableView*) override { return 2; }
  int tableView_numberOfRowsInSection(ui::TableView*, int section) override {
    return section == 0 ? 1 : kDurationCount;
  }
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation) override;

  const std::shared_ptr<ui::TableView>& sleepTable() const { return sleepTable_; }
  const std::shared_ptr<ui::Button>& switchSleep() const { return switchSleep_; }

 private:
  SettingViewController* parentDel_ = nullptr;  // not owned
  std::shared_ptr<ui::TableView> sleepTable_;
  std::shared_ptr<ui::Button> switchSleep_;
};
