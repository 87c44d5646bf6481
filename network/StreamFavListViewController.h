#pragma once

#include <memory>

#include "medialist/JListViewController.h"

class MediaFactory;
class MediaItem;
class StreamFavController;
class VideoControllerDelegate;

// The rows of the stream favourites: one compact row per saved stream,
// name to address, read from the media library's favourites. A tap plays
// the stream as a video stream through the play delegate; a swipe removes
// one favourite, the favourites screen removes the ticked ones. Removing a
// favourite never touches a file: favourites are addresses. Names are
// shown without any credentials an address in them carries. Main thread
// only.
class StreamFavListViewController : public JListViewController {
 public:
  StreamFavListViewController();
  ~StreamFavListViewController() override;

  void viewDidLoad() override;
  // Builds the rows from the library's favourites, in the dictionary's
  // order. No library gives no rows.
  void initData() override;
  void listDidSelectAtIndex(int row) override;
  bool tableView_canEditRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return true; }
  void tableView_commitEditingStyle_forRowAtIndexPath(ui::TableView* tableView, ui::TableViewCellEditingStyle style,
                                                      ui::IndexPath indexPath) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;

  // Forgets the ticked favourites, writes the favourites file and takes
  // their rows out; the other rows keep their order. Answers how many went.
  int removeSelectedFavourites();

  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation) override {}

  const std::shared_ptr<MediaItem>& curItem() const { return curItem_; }
  VideoControllerDelegate* videoControllerDelegate() const { return videoControllerDelegate_; }
  void setVideoControllerDelegate(VideoControllerDelegate* delegate) { videoControllerDelegate_ = delegate; }
  StreamFavController* parentDel() const { return parentDel_; }
  void setParentDel(StreamFavController* screen) { parentDel_ = screen; }

 private:
  // The library's own name-to-address map, or none without a library.
  MediaFactory::StreamMap* streamDic() const;
  void saveFavourites();

  std::shared_ptr<MediaItem> curItem_;
  // The media library the rows come from; it keeps the favourites map.
  std::shared_ptr<MediaFactory> mf_;
  VideoControllerDelegate* videoControllerDelegate_ = nullptr;  // not owned
  StreamFavController* parentDel_ = nullptr;                    // not owned
};
