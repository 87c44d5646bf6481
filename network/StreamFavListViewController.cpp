/*
 * Shows the saved stream favourites as compact rows and edits them. initData reads the
 * name-to-address map that the media library keeps and turns each pair into a row. Cells from the
 * base list are laid out anew for the 36-point row, with a separator line added once per cell.
 * Selecting a row builds a video-stream record for the play delegate. A swipe or
 * removeSelectedFavourites erases names from the library's map, writes the favourites file and
 * then takes the rows out.
 */
#include "network/StreamFavListViewController.h"

#include <algorithm>
#include <cmath>

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "medialist/JListViewCell.h"
#include "media/MediaFactory.h"
#include "media/MediaItem.h"
#include "app/VideoControllerDelegate.h"
#include "media/ResourceObject.h"
#include "platform/base/UrlText.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr int kRowHeight = 36;
constexpr double kIconSide = 28;
// A hairline under each row, from the name to the right edge.
constexpr int kTagSeparator = 12390;

}  // namespace

StreamFavListViewController::StreamFavListViewController() = default;

StreamFavListViewController::~StreamFavListViewController() = default;

void StreamFavListViewController::viewDidLoad() {
  JListViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::clearColor());
  setSimpleList(true);
}

// Answers a pointer into the library's own map, so an erase here changes the library's favourites.
MediaFactory::StreamMap* StreamFavListViewController::streamDic() const { return mf_ ? &mf_->savedStreams() : nullptr; }

void StreamFavListViewController::initData() {
  AppHub* hub = AppConfig::getCurrentInstance();
  // A missing hub or library leaves mf_ null, and the list then has no rows.
  mf_ = hub ? hub->mediaFactory() : nullptr;
  setCellHeight(kRowHeight);
  ItemList rows;
  // Every favourite plays as a video stream, so every row shows that kind.
  const std::optional<std::string> icon =
      ResourceObject(std::nullopt, std::nullopt, std::nullopt, ResourceObject::kVideoStream).getImageForListView();
  if (const MediaFactory::StreamMap* streams = streamDic()) {
    for (const auto& [name, address] : *streams) {
      auto item = std::make_shared<MediaItem>();
      item->setMediaPath(address);
      item->setItemName(name);
      item->setItemImage(icon);
      rows.push_back(std::move(item));
    }
  }
  setListItems(std::move(rows));
  // The table's row height is set only when its view exists; the cell height is set either way.
  if (isViewLoaded()) tableView()->setRowHeight(kRowHeight);
  reloadData();
}

std::shared_ptr<ui::TableViewCell> StreamFavListViewController::tableView_cellForRowAtIndexPath(
    ui::TableView* tableView, ui::IndexPath indexPath) {
  std::shared_ptr<ui::TableViewCell> cell = JListViewController::tableView_cellForRowAtIndexPath(tableView, indexPath);
  if (!cell) return cell;
  ui::View& content = *cell->contentView();
  // The name is the dictionary's key and stays so; only what is drawn
  // loses the credentials.
  auto* name = dynamic_cast<ui::Label*>(content.viewWithTag(JListViewCell::kTagName));
  if (name) name->setText(base::url::withoutCredentials(name->text()));
  // A compact row centres its parts on its own height: tick, stream icon,
  // name.
  const double width = std::trunc(view()->frame().width());
  // Tick mode shifts the icon, name and line right by 32. At width 320 with ticks, the icon sits
  // at x 42, y 4; the name at x 80, 228 wide; the line at x 80, y 35, 240 wide. Without ticks
  // these are 10, 48, 260 and 272. max keeps widths non-negative in a very narrow view.
  const double o = checkMode() ? 32 : 0;
  if (ui::View* check = content.viewWithTag(JListViewCell::kTagCheck)) check->setFrame(ui::Rect(8, 6, 24, 24));
  if (ui::View* icon = content.viewWithTag(JListViewCell::kTagIcon))
    icon->setFrame(ui::Rect(o + 10, (kRowHeight - kIconSide) / 2, kIconSide, kIconSide));
  if (name) name->setFrame(ui::Rect(o + 48, 0, std::max(0.0, width - o - 60), kRowHeight));
  ui::View* line = content.viewWithTag(kTagSeparator);
  // The line is looked up by tag, so a reused cell gets it only once.
  if (!line) {
    auto made = std::make_shared<ui::View>();
    made->setTag(kTagSeparator);
    made->setUserInteractionEnabled(false);
    made->setBackgroundColor(ui::Color::colorWithRed_green_blue_alpha(0x38 / 255.0, 0x38 / 255.0, 0x3a / 255.0, 1));
    content.addSubview(made);
    line = made.get();
  }
  line->setFrame(ui::Rect(o + 48, kRowHeight - 1, std::max(0.0, width - o - 48), 1));
  // Compact rows have no second line, and a stream no file details.
  for (int tag : {JListViewCell::kTagInfo1, JListViewCell::kTagInfo2, JListViewCell::kTagDetail})
    if (ui::View* part = content.viewWithTag(tag)) part->setHidden(true);
  return cell;
}

void StreamFavListViewController::listDidSelectAtIndex(int row) {
  // An out-of-range row is ignored. The record is built from the row, not the map, and without a
  // delegate the row is only remembered.
  if (row < 0 || row >= static_cast<int>(listItems().size())) return;
  curItem_ = listItems()[row];
  auto record = std::make_shared<ResourceObject>();
  record->setResourceAddress(curItem_->mediaPath());
  record->setResourceName(curItem_->itemName());
  record->setRscType(ResourceObject::kVideoStream);
  if (videoControllerDelegate_) videoControllerDelegate_->startPlayStreamMedia(record);
}

void StreamFavListViewController::saveFavourites() {
  if (mf_) mf_->saveFavedStreamToFile();
}

void StreamFavListViewController::tableView_commitEditingStyle_forRowAtIndexPath(ui::TableView* tableView,
                                                                                 ui::TableViewCellEditingStyle style,
                                                                                 ui::IndexPath indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  const std::shared_ptr<MediaItem> item = itemForSwipeDelete(tableView, indexPath);
  if (!item) return;
  // Without a library, or for an unnamed item, the row still leaves the list, but no favourite is
  // erased and no file is written.
  if (MediaFactory::StreamMap* streams = streamDic(); streams && item->itemName()) {
    streams->erase(*item->itemName());
    saveFavourites();
  }
  takeOutSwipedRow(tableView, indexPath);
}

int StreamFavListViewController::removeSelectedFavourites() {
  const ItemList ticked = getSelectedMediaItem();
  // With nothing ticked, nothing changes and no file is written.
  if (ticked.empty()) return 0;
  if (MediaFactory::StreamMap* streams = streamDic()) {
    for (const auto& item : ticked)
      if (item->itemName()) streams->erase(*item->itemName());
    saveFavourites();
  }
  ItemList kept;
  std::vector<ui::IndexPath> gone;
  const ItemList& items = listItems();
  for (size_t i = 0; i < items.size(); ++i) {
    // Rows are split by their tick, so the kept rows stay in order, and every removed row is in
    // section 0.
    if (isRowSelected(static_cast<int>(i)))
      gone.push_back({0, static_cast<int>(i)});
    else
      kept.push_back(items[i]);
  }
  listItems() = std::move(kept);
  if (isViewLoaded()) tableView()->deleteRowsAtIndexPaths_withRowAnimation(gone, ui::TableViewRowAnimation::Fade);
  reloadData();
  return static_cast<int>(gone.size());
}
