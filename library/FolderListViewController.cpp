/*
 * Runs the move-to-folder picker's table. Each time the view appears it has the media library
 * rescan the folder tree under the home directory and caches the folder list. The row count
 * refreshes that list again before the table draws. Rows are built once by makeRow with a tagged
 * label and image; fillRow then places them by folder depth and dims any folder at or below an
 * entry being moved. A tap moves each path in filesToMove_ into the chosen folder, then returns
 * control to the parent through moveFinished, the same call the back button makes.
 */
#include "library/FolderListViewController.h"

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "app/AppSkin.h"
#include "app/BackBarButton.h"
#include "app/DataHelper.h"
#include "library/ModalScreenParent.h"
#include "platform/base/Bundle.h"
#include "platform/base/Path.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableViewCell.h"

namespace {

std::string localized(const char* key) { return base::Bundle::main().localizedString(key); }

// Lays out a reused or new folder row.
void fillRow(ui::TableViewCell& cell, const MediaFolder& folder, bool enabled) {
  // Example: level 2 gives an indent of 60, so the image sits at x 65 and the label at x 102;
  // level 9 is capped at 240.
  const double indent = FolderListViewController::indentForLevel(folder.indexLevel());
  // The views are found by tag, so a cell whose tagged views are missing or of another type just
  // skips that step.
  if (auto* label = dynamic_cast<ui::Label*>(cell.contentView()->viewWithTag(FolderListViewController::kLabelTag))) {
    label->setText(folder.itemName().value_or(""));
    label->setFrame(ui::Rect(indent + 42, 10, 275, 20));
    // Dimming only changes alpha; selection never checks isInsideMovedFolder.
    label->setAlpha(enabled ? 1.0 : 0.35);
  }
  if (auto* image =
          dynamic_cast<ui::ImageView*>(cell.contentView()->viewWithTag(FolderListViewController::kImageTag))) {
    image->setImage(folder.itemImage());
    image->setFrame(ui::Rect(indent + 5, 4, 32, 32));
    image->setAlpha(enabled ? 1.0 : 0.35);
  }
}

// Subviews start with empty frames; fillRow gives them their frames, so every row must pass
// through fillRow before it is shown.
std::shared_ptr<ui::TableViewCell> makeRow() {
  auto cell = ui::TableViewCell::initWithFrame_reuseIdentifier(ui::Rect(), FolderListViewController::kCellIdentifier);
  cell->setBackgroundColor(ui::Color::clearColor());
  auto label = std::make_shared<ui::Label>(ui::Rect());
  label->setTag(FolderListViewController::kLabelTag);
  label->setTextColor(ui::Color::lightGrayColor());
  label->setBackgroundColor(ui::Color::clearColor());
  label->setFont(ui::Font::systemFontOfSize(17));
  label->setLineBreakMode(ui::LineBreakMode::TailTruncation);
  auto image = std::make_shared<ui::ImageView>(ui::Rect());
  image->setTag(FolderListViewController::kImageTag);
  image->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  cell->contentView()->addSubview(label);
  cell->contentView()->addSubview(image);
  return cell;
}

}  // namespace

// Each outlet binds a layout name to a member; an outlet the layout lacks leaves its member null,
// which is why later code checks each one.
FolderListViewController::FolderListViewController() : ui::ViewController("FolderListViewController") {
  registerAppSkinClasses();
  outlet("folderTable", folderTable_);
  outlet("navItem", navItem_);
  outlet("lbInfo", lbInfo_);
  outlet("customNavBar", customNavBar_);
  outlet("viewBg", viewBg_);
}

// Detaches the table so it keeps no data source or delegate pointer to this destroyed controller.
FolderListViewController::~FolderListViewController() {
  if (folderTable_) {
    folderTable_->setDataSource(nullptr);
    folderTable_->setDelegate(nullptr);
  }
}

double FolderListViewController::indentForLevel(int level) { return level <= 7 ? level * 30.0 : 240.0; }

void FolderListViewController::initData() { filesToMove_.clear(); }

void FolderListViewController::viewDidLoad() {
  if (customNavBar_)
    customNavBar_->setBackgroundImage_forBarMetrics(ui::Image::imageNamed("topbar.png"), ui::BarMetrics::Default);
  if (lbInfo_) lbInfo_->setText(localized("TxtMoveToFolder"));
  if (navItem_) navItem_->setTitle(localized("TxtMoveFolder"));
  if (folderTable_) {
    folderTable_->setRowHeight(kRowHeight);
    folderTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  }
  btnReturn_ = makeBackBarButton(85, [this](ui::Control* sender) { btnReturnClick(sender); });
  if (navItem_) navItem_->setLeftBarButtonItem(btnReturn_);
}

void FolderListViewController::viewWillAppear(bool animated) {
  if (viewBg_) {
    if (AppHub* hub = AppConfig::getCurrentInstance()) viewBg_->setImage(hub->appBg());
  }
  if (MediaFactory* library = DataHelper::getMediaFactory()) {
    library->scanAllFolders_withLevel(DataHelper::getHomeDirectory(), 1);
    // The list is taken after the scan and before reloadData, so the rows show the fresh tree.
    folderList_ = library->folderItems();
  }
  if (folderTable_) folderTable_->reloadData();
  ui::ViewController::viewWillAppear(animated);
}

void FolderListViewController::btnReturnClick(ui::Control*) {
  if (parentDel_) parentDel_->moveFinished();
}

void FolderListViewController::adjustFrameSize(double width, double height) {
  ui::View& v = *view();
  v.setFrame(ui::Rect(v.frame().origin, ui::Size(width, height)));
}

// With nothing to move, no folder counts as inside, so no row is dimmed.
bool FolderListViewController::isInsideMovedFolder(const std::string& folder) const {
  for (const std::string& moved : filesToMove_)
    if (base::path::isInside(folder, moved)) return true;
  return false;
}

int FolderListViewController::tableView_numberOfRowsInSection(ui::TableView*, int) {
  // Refetched on every count query, so cellForRow indexes the same list the count came from.
  if (MediaFactory* library = DataHelper::getMediaFactory()) folderList_ = library->folderItems();
  return static_cast<int>(folderList_.size());
}

std::shared_ptr<ui::TableViewCell> FolderListViewController::tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                             ui::IndexPath indexPath) {
  std::shared_ptr<ui::TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = makeRow();
  // A row outside the list gets a cell that fillRow never touches.
  if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < folderList_.size()) {
    const MediaFolder& folder = *folderList_[static_cast<size_t>(indexPath.row)];
    fillRow(*cell, folder, !isInsideMovedFolder(folder.mediaPath().value_or("")));
  }
  return cell;
}

void FolderListViewController::tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  tableView->deselectRowAtIndexPath_animated(indexPath, true);
  MediaFactory* library = DataHelper::getMediaFactory();
  if (library && indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < folderList_.size()) {
    // A folder with no path moves nothing, but the picker still closes below.
    if (const auto& target = folderList_[static_cast<size_t>(indexPath.row)]->mediaPath()) {
      // Each entry on its own: one refused move leaves the others free to go.
      for (const std::string& path : filesToMove_) library->moveFile_to_deleteSource(path, *target, true);
    }
  }
  // Called whether or not anything moved, including for out-of-range rows.
  if (parentDel_) parentDel_->moveFinished();
}
