#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/MediaFactory.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class ModalScreenParent;

// The move-to-folder picker: the library's folder tree (the home folder
// and its folders to four levels, indented by level); a tap on a folder
// moves every entry of filesToMove into it and closes the picker through
// the parent's moveFinished. A move the library refuses (a name already
// there, a folder into itself or below itself, the entry's own folder)
// leaves that entry where it was; the others still move. Locks go with
// the entries they belong to. Rows that cannot take the entries (a moved
// folder and what lies below it) are dimmed.
//
// The view comes from the layout "FolderListViewController". Made once by
// the library screen:
//   picker = std::make_shared<FolderListViewController>();
//   picker->initData(); picker->setParentDel(this);
// and for each move: setFilesToMove(paths), then present it modally.
// Main thread only.
class FolderListViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "FolderCell";
  static constexpr int kImageTag = 1000;
  static constexpr int kLabelTag = 1001;
  static constexpr double kRowHeight = 40;

  FolderListViewController();
  ~FolderListViewController() override;

  const MediaFactory::FolderList& folderList() const { return folderList_; }
  void setFolderList(MediaFactory::FolderList folders) { folderList_ = std::move(folders); }
  const std::vector<std::string>& filesToMove() const { return filesToMove_; }
  void setFilesToMove(std::vector<std::string> paths) { filesToMove_ = std::move(paths); }
  ModalScreenParent* parentDel() const { return parentDel_; }
  void setParentDel(ModalScreenParent* parent) { parentDel_ = parent; }  // not owned

  // The left edge of a row's content for a folder at that depth below the
  // home folder: 30 points a level, 240 from level 8 on.
  static double indentForLevel(int level);

  void initData();
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void btnReturnClick(ui::Control* sender);
  void adjustFrameSize(double width, double height);
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

  int tableView_numberOfRowsInSection(ui::TableView* tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  ui::TableView* folderTable() const { return folderTable_.get(); }
  ui::Label* lbInfo() const { return lbInfo_.get(); }
  ui::NavigationItem* navItem() const { return navItem_.get(); }
  ui::BarButtonItem* btnReturn() const { return btnReturn_.get(); }

 private:
  // Whether folder lies at or below one of the folders being moved.
  bool isInsideMovedFolder(const std::string& folder) const;

  MediaFactory::FolderList folderList_;
  std::vector<std::string> filesToMove_;
  ModalScreenParent* parentDel_ = nullptr;
  std::shared_ptr<ui::TableView> folderTable_;
  std::shared_ptr<ui::NavigationItem> navItem_;
  std::shared_ptr<ui::BarButtonItem> btnReturn_;
  std::shared_ptr<ui::Label> lbInfo_;
  std::shared_ptr<ui::NavigationBar> customNavBar_;
  std::shared_ptr<ui::ImageView> viewBg_;
};
