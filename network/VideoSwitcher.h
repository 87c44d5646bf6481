#pragma once

#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"
#include "app/VideoDisplayDelegate.h"

class MediaItem;
class ResourceObject;
class VideoControllerDelegate;
namespace ui {
class NavigationController;
}

// Shows the player screen for an item inside a navigation controller of
// its own, a new one each time, and keeps a history of played streams,
// oldest first, with one entry per address, in the settings store under
// "history140" (each entry stored as its name, address and kind). It
// closes the player when the play ends. Main thread only.
class VideoSwitcher : public ui::ViewController, public VideoDisplayDelegate {
 public:
  VideoSwitcher();
  ~VideoSwitcher() override;

  void viewDidLoad() override;
  void didReceiveMemoryWarning() override {}

  void startToVideoView(const std::shared_ptr<MediaItem>& item);
  // Closes the player this presenter showed.
  void playEnded(bool eof) override;

  void adjustFrameSize(ui::Size size);
  // Called after a size change; there is nothing to lay out again.
  void rotateChanged() {}

  // Replaces the history with the stored one, when one is stored. Stored
  // entries that are not streams with an address, and repeats of an
  // address, are left out.
  void readHistory();
  void saveHistory();
  // Appends the record unless its address (compared exactly) is listed
  // already; answers whether it was appended.
  bool addHistoryRecord(const std::shared_ptr<ResourceObject>& record);
  const std::vector<std::shared_ptr<ResourceObject>>& historyList() const { return historyList_; }

  VideoControllerDelegate* videoControllerDelegate() const { return videoControllerDelegate_; }
  void setVideoControllerDelegate(VideoControllerDelegate* delegate) { videoControllerDelegate_ = delegate; }
  ui::ViewController* streamParent() const { return streamParent_; }
  void setStreamParent(ui::ViewController* parent) { streamParent_ = parent; }

  // The player screen shown last while it is still up.
  std::shared_ptr<ui::ViewController> shownPlayer() const { return player_.lock(); }

 private:
  bool listsAddress(const ResourceObject& record) const;

  VideoControllerDelegate* videoControllerDelegate_ = nullptr;  // not owned, only kept
  ui::ViewController* streamParent_ = nullptr;                  // not owned, only kept
  std::vector<std::shared_ptr<ResourceObject>> historyList_;
  // What is presented is owned by the presentation; these only find it
  // again to close it, and to unhook the player when this goes first.
  std::weak_ptr<ui::NavigationController> shown_;
  std::weak_ptr<ui::ViewController> player_;  // a PlayerScreen
};
