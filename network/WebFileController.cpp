/*
 * Shows one WebDAV folder listing as a table of 48-point rows: folders get a folder icon and a
 * disclosure indicator, files get a file icon. Choosing a folder points the entry screen back at
 * this folder's address and asks it to list the subfolder. Choosing a file builds a media item
 * from this folder's address and headers and plays it on a player screen that is made once and
 * kept. This screen is the player's delegate and closes it when play ends.
 */
#include "network/WebFileController.h"

#include "app/PlayerScreen.h"
#include "media/MediaItem.h"
#include "network/WebDavController.h"
#include "platform/net/DavMultistatus.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

WebFileController::WebFileController() = default;
WebFileController::~WebFileController() {
  // The player screen may outlive this screen, so it stops pointing back here.
  if (PlayerScreen* player = PlayerScreen::of(videoDisplayViewController_.get())) player->setVideoDelegate(nullptr);
}

void WebFileController::viewDidLoad() {
  // The list's own background: a clear table would show the black window.
  tableView()->setBackgroundColor(
      ui::Color::colorWithRed_green_blue_alpha(0x1c / 255.0, 0x1c / 255.0, 0x1e / 255.0, 1));
  tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  ui::TableViewController::viewDidLoad();
  tableView()->reloadData();
}

void WebFileController::viewDidUnload() {
  // Steps the entry screen's address up one folder when this listing's view is unloaded.
  if (parentDel_) parentDel_->goToParentPath();
  ui::TableViewController::viewDidUnload();
}

int WebFileController::tableView_numberOfRowsInSection(ui::TableView*, int) { return static_cast<int>(files_.size()); }

double WebFileController::tableView_heightForRowAtIndexPath(ui::TableView*, ui::IndexPath) { return 48; }

std::shared_ptr<ui::TableViewCell> WebFileController::tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                      ui::IndexPath indexPath) {
  auto cell = tableView->dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = ui::TableViewCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle::Default, "Cell");
  // Rows outside the list get an unfilled cell.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(files_.size())) return cell;
  const std::string& name = files_[indexPath.row];
  const bool folder = !name.empty() && name.back() == '/';
  cell->setBackgroundColor(ui::Color());
  cell->contentView()->setBackgroundColor(ui::Color());
  cell->textLabel()->setBackgroundColor(ui::Color());
  // A folder's trailing slash is dropped for display, so "Movies/" shows as "Movies".
  cell->textLabel()->setText(folder ? name.substr(0, name.size() - 1) : name);
  cell->textLabel()->setTextColor(ui::Color::whiteColor());
  cell->textLabel()->setFont(ui::Font::systemFontOfSize(17));
  cell->imageView()->setImage(ui::Image::imageNamed(folder ? "Iconfolder.png" : "Iconfile.png"));
  cell->setAccessoryType(folder ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                : ui::TableViewCellAccessoryType::None);
  return cell;
}

void WebFileController::tableView_didSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(files_.size())) return;
  const std::string name = files_[indexPath.row];
  if (!name.empty() && name.back() == '/') {
    if (!parentDel_) return;
    // Listed from this folder, whatever was opened and left since.
    parentDel_->setUrl(curPath_);
    parentDel_->fetchDirectoryPath(name);
    return;
  }
  // Nothing plays when no player screen is registered; the screen is presented before playing
  // starts.
  auto item = mediaItemForEntry(name);
  const std::shared_ptr<ui::ViewController>& screen = videoDisplayViewController();
  PlayerScreen* player = PlayerScreen::of(screen.get());
  if (!player) return;  // no player screen registered
  presentModalViewController_animated(screen, false);
  player->StartPlayvideoUsingTimer(item);
}

std::shared_ptr<MediaItem> WebFileController::mediaItemForEntry(const std::string& name) const {
  // The address is joined with one slash, as in WebDavController::getFullPath, and then escaped as
  // a whole, name included.
  const std::string address = !curPath_.empty() && curPath_.back() == '/' ? curPath_ + name : curPath_ + "/" + name;
  auto item = std::make_shared<MediaItem>();
  item->setMediaPath(net::escapedUrl(address));
  item->setHttpHeaders(httpHeaders_);
  item->setItemName(name);
  item->setSpItem(0);
  item->setAudioInfo(std::string());
  item->setVideoInfo(std::string());
  item->setEncoding(std::string("Auto"));
  item->setTotalTime(0);
  item->setCurrentTime(0);
  item->setVideoIndex(-1);
  item->setSubtitleIndex(-1);
  item->setAudioIndex(-1);
  item->setIshw(-1);
  return item;
}

const std::shared_ptr<ui::ViewController>& WebFileController::videoDisplayViewController() {
  // Made on first use and kept for later files; if make() yields null, the next call tries again.
  if (!videoDisplayViewController_) {
    videoDisplayViewController_ = PlayerScreen::make();
    if (PlayerScreen* player = PlayerScreen::of(videoDisplayViewController_.get())) player->setVideoDelegate(this);
  }
  return videoDisplayViewController_;
}

// Dismisses, without animation, whatever this screen presented.
void WebFileController::playEnded(bool) { dismissModalViewControllerAnimated(false); }
