/*
 * Keeps a list of media items to play and shows it in a table, acting as that table's data source
 * and delegate. Items enter through addItems, which filters them and drops duplicates by path.
 * Each row stores its own index in its button's disabled-state title, and deleteFromPlaylist reads
 * that back to remove the row. A tap on a row hands its index to the onPick callback, and every
 * change reloads the attached table, if there is one.
 */
#include "library/PlaylistPanel.h"

#include <algorithm>
#include <charconv>

#include "media/MediaItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace {

const char* const kReuseIdentifier = "PlaylistCell";

}  // namespace

PlaylistPanel::PlaylistPanel(std::function<void(int row)> onPick) : onPick_(std::move(onPick)) {}

std::shared_ptr<MediaItem> PlaylistPanel::entryAt(int row) const {
  if (row < 0 || row >= static_cast<int>(playList_.size())) return nullptr;
  return playList_[static_cast<size_t>(row)];
}

void PlaylistPanel::addItems(const ItemList& items) {
  for (const auto& item : items) {
    // Only files with content can be played; a folder or an empty file
    // would stop the playlist where it stands.
    if (!item || item->spItem() != 0 || item->fileSize() <= 0 || !item->mediaPath()) continue;
    // Duplicates are found by media path, both against the list and against earlier items of the
    // same call.
    const bool present = std::any_of(playList_.begin(), playList_.end(),
                                     [&](const auto& entry) { return entry->mediaPath() == item->mediaPath(); });
    if (!present) playList_.push_back(item);
  }
  // The table is reloaded once after the whole batch, not once per item.
  reload();
}

void PlaylistPanel::deleteFromPlaylist(ui::Button* button) {
  if (!button) return;
  const std::string title = button->titleForState(ui::ControlStateDisabled);
  int row = -1;
  const auto [end, ec] = std::from_chars(title.data(), title.data() + title.size(), row);
  // The whole title must be a decimal number: "3" is read, while "" or "3a" leave the list
  // unchanged.
  if (title.empty() || ec != std::errc() || end != title.data() + title.size()) return;
  if (row < 0 || row >= static_cast<int>(playList_.size())) return;
  playList_.erase(playList_.begin() + row);
  reload();
}

void PlaylistPanel::attach(ui::TableView* table) {
  table_ = table;
  // A null table detaches the panel, and reload then does nothing.
  if (!table_) return;
  table_->setDataSource(this);
  table_->setDelegate(this);
  table_->setRowHeight(kRowHeight);
  table_->reloadData();
}

void PlaylistPanel::reload() {
  if (table_) table_->reloadData();
}

int PlaylistPanel::tableView_numberOfRowsInSection(ui::TableView*, int) { return static_cast<int>(playList_.size()); }

std::shared_ptr<ui::TableViewCell> PlaylistPanel::tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                  ui::IndexPath indexPath) {
  const std::shared_ptr<MediaItem> entry = entryAt(indexPath.row);
  // Rows beyond the list get no cell.
  if (!entry) return nullptr;
  auto cell = tableView->dequeueReusableCellWithIdentifier(kReuseIdentifier);
  if (!cell) {
    cell = ui::TableViewCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle::Default, kReuseIdentifier);
    cell->setBackgroundColor(ui::Color::clearColor());
    const double width = tableView->bounds().width();
    // The label's width is fixed from the table's width when the cell is first made. A reused cell
    // keeps that width.
    auto label = std::make_shared<ui::Label>(ui::Rect(30, 2, std::max(0.0, width - 30), 20));
    label->setTag(kLabelTag);
    label->setTextColor(ui::Color::lightGrayColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::systemFontOfSize(13));
    cell->contentView()->addSubview(label);
    auto button = std::make_shared<ui::Button>(ui::Rect(2, 0, 20, 20));
    button->setTag(kButtonTag);
    button->setBackgroundImage_forState(ui::Image::imageNamed("undo.png"), ui::ControlStateNormal);
    ui::Button* raw = button.get();
    // The action holds this and the raw button pointer, so the panel must outlive the table's
    // cells.
    button->addTarget_action_forControlEvents(
        this, [this, raw](ui::Control*, ui::Event*) { deleteFromPlaylist(raw); }, ui::ControlEventTouchUpInside);
    cell->contentView()->addSubview(button);
  }
  // A reused row carries the number of the row it shows now.
  if (auto* label = dynamic_cast<ui::Label*>(cell->contentView()->viewWithTag(kLabelTag)))
    label->setText(entry->itemName().value_or(""));
  if (auto* button = dynamic_cast<ui::Button*>(cell->contentView()->viewWithTag(kButtonTag)))
    button->setTitle_forState(std::to_string(indexPath.row), ui::ControlStateDisabled);
  return cell;
}

void PlaylistPanel::tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  tableView->deselectRowAtIndexPath_animated(indexPath, true);
  // The pick goes out only for a row still in the list, and only when a callback was given.
  if (entryAt(indexPath.row) && onPick_) onPick_(indexPath.row);
}
