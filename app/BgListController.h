#pragma once

#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class SettingViewController;
namespace ui {
class Control;
class ImageView;
}  // namespace ui

// The background chooser the settings page lays over itself: seven rows,
// each a thumbnail of "Background<n>.png" and its number. Choosing a row
// stores "bgindex" and has the hub show that picture at once, here too;
// the list stays open until the settings page fades it out. The view comes
// from the layout "BgListController". Main thread only.
class BgListController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  static constexpr int kRows = 7;
  static constexpr double kRowHeight = 100;
  static constexpr int kThumbTag = 1000;
  static constexpr int kNumberTag = 1001;

  BgListController();
  ~BgListController() override;

  // Not owned.
  SettingViewController* parentDel() const { return parentDel_; }
  void setParentDel(SettingViewController* parent) { parentDel_ = parent; }

  // The layout's return button: closes the list through the settings page.
  void btnReturnClick(ui::Control* sender);
  void initData() {}
  void adjustFrameSize(ui::Size size);

  int numberOfSectionsInTableView(ui::TableView*) override { return 1; }
  int tableView_numberOfRowsInSection(ui::TableView*, int) override { return kRows; }
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
  bool shouldAutorotate() override { return true; }

  const std::shared_ptr<ui::TableView>& bgTable() const { return bgTable_; }
  const std::shared_ptr<ui::ImageView>& viewBg() const { return viewBg_; }

 private:
  SettingViewController* parentDel_ = nullptr;  // not owned
  std::shared_ptr<ui::TableView> bgTable_;
  std::shared_ptr<ui::ImageView> viewBg_;
};
