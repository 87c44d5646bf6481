/*
 * Implements the background chooser as a table data source and delegate over seven fixed rows.
 * Each cell is built once with a tagged label and a thumbnail button, then refilled on every
 * reuse. Selecting a row stores the index through DataHelper, has the current hub apply the
 * picture, updates the preview view and reloads the table so the checkmark moves. Closing goes
 * through the settings page that owns the list.
 */
#include "app/BgListController.h"

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "app/DataHelper.h"
#include "app/SettingViewController.h"
#include "app/TiledImageView.h"
#include "platform/base/Format.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace {
constexpr const char* kCellId = "BgCell";
}

BgListController::BgListController() : ui::ViewController("BgListController") {
  // The background pictures are tiles: the list repeats its own.
  TiledImageView::registerLayoutClass();
  // Binds the layout's named outlets and the return-button action to these members.
  outlet("bgTable", bgTable_);
  outlet("viewBg", viewBg_);
  action("btnReturnClick:", [this](ui::Control* s, ui::Event*) { btnReturnClick(s); });
}

BgListController::~BgListController() = default;

void BgListController::viewDidLoad() {
  if (bgTable_) {
    bgTable_->setRowHeight(kRowHeight);
    bgTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  }
  AppHub* hub = AppConfig::getCurrentInstance();
  // The preview starts on the picture the hub currently shows; with no hub launched it is left
  // unset.
  if (viewBg_ && hub) viewBg_->setImage(hub->appBg());
  if (bgTable_) bgTable_->reloadData();
}

std::shared_ptr<ui::TableViewCell> BgListController::tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                     ui::IndexPath ip) {
  std::shared_ptr<ui::TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) {
    // Only a new cell gets the label and the thumbnail; a reused cell already has both under the
    // same tags.
    cell = ui::TableViewCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle::Default, kCellId);
    cell->setBackgroundColor(ui::Color::clearColor());
    cell->setOpaque(false);
    auto label = std::make_shared<ui::Label>();
    label->setTag(kNumberTag);
    label->setTextColor(ui::Color::lightGrayColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setOpaque(false);
    cell->contentView()->addSubview(label);
    auto thumb = std::make_shared<ui::Button>();
    thumb->setTag(kThumbTag);
    cell->contentView()->addSubview(thumb);
  }
  // The casts rely on these tags being set only on the label and the button added above.
  auto* label = static_cast<ui::Label*>(cell->contentView()->viewWithTag(kNumberTag));
  // Numbers are 1-based: row 0 shows "1" and its thumbnail is "Background0.png".
  label->setText(base::stringWithFormat("%d", ip.row + 1));
  label->setFrame(ui::Rect(164, 30, 275, 40));
  label->setFont(ui::Font::boldSystemFontOfSize(40));
  auto* thumb = static_cast<ui::Button*>(cell->contentView()->viewWithTag(kThumbTag));
  thumb->layer().setCornerRadius(5);
  thumb->layer().setMasksToBounds(true);
  thumb->layer().setBorderColor(ui::Color::whiteColor());
  thumb->layer().setBorderWidth(2);
  // With the thumbnail ignoring touches, a tap on it selects the row.
  thumb->setUserInteractionEnabled(false);
  if (ip.row >= 0 && ip.row < kRows)
    thumb->setBackgroundImage_forState(ui::Image::imageNamed(base::stringWithFormat("Background%d.png", ip.row)),
                                       ui::ControlStateNormal);
  thumb->setFrame(ui::Rect(5, 2, 64, 96));
  // The picture in use carries the mark, so the list answers "which one now".
  cell->setAccessoryType(ip.row == DataHelper::getBgIndex() ? ui::TableViewCellAccessoryType::Checkmark
                                                            : ui::TableViewCellAccessoryType::None);
  return cell;
}

void BgListController::tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath ip) {
  tableView->deselectRowAtIndexPath_animated(ip, true);
  // Rows outside 0 to 6 are ignored, so no index is stored that selectBgByIndex would turn into no
  // picture.
  if (ip.row < 0 || ip.row >= kRows) return;
  // The index is saved before the hub applies it, so the checkmark read back through getBgIndex
  // matches.
  DataHelper::setBgIndex(ip.row);
  if (AppHub* hub = AppConfig::getCurrentInstance()) {
    hub->selectBgByIndex(ip.row);
    if (viewBg_) viewBg_->setImage(hub->appBg());
  }
  // Reloading re-runs the checkmark test for every row.
  tableView->reloadData();
}

// The settings page has no moveFinished: its own way of closing this list
// is selectBgFinished, as the host's Back button does.
void BgListController::btnReturnClick(ui::Control*) {
  if (parentDel_) parentDel_->selectBgFinished();
}

void BgListController::adjustFrameSize(ui::Size size) {
  const ui::Rect f = view()->frame();
  // Only the size changes; the view keeps its origin.
  view()->setFrame(ui::Rect(f.x(), f.y(), size.width, size.height));
}
