#pragma once

#include <memory>

#include "app/VideoControllerDelegate.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ViewController.h"
#include "app/VideoDisplayDelegate.h"

namespace ui {
class BarButtonItem;
class Button;
class NavigationBar;
class NavigationItem;
class Toolbar;
class View;
}  // namespace ui
class StreamFavListViewController;

// The stream favourites screen: a bar with Back and an edit button, the
// favourites list, and a bottom bar that carries the delete button in edit
// mode. A tap on a row plays the stream on this screen's own player
// screen. Made with plain construction (the view comes from the layout
// "StreamFavController") and pushed on a navigation controller; Back pops
// it. Main thread only.
class StreamFavController : public ui::ViewController,
                            public VideoControllerDelegate,
                            public ui::ActionSheetDelegate,
                            public VideoDisplayDelegate {
 public:
  StreamFavController();
  ~StreamFavController() override;

  void viewDidLoad() override;

  // The edit button: in and out of edit mode; an empty list stays out.
  void switchEditMode();
  void setEditingToolbar(bool editing);
  // Asks before removing the ticked favourites; nothing without a tick.
  void btnDeleteClick(ui::Control* sender);
  void actionSheet_clickedButtonAtIndex(ui::ActionSheet* sheet, int buttonIndex) override;
  void btnBackClick(ui::Control* sender);
  void togglePrivate(ui::Button*) {}

  // File lists are not shown here.
  void startPlayMedia(const std::shared_ptr<MediaItem>&) override {}
  void startPlayStreamMedia(const std::shared_ptr<ResourceObject>& record) override;
  // Made on first use and kept; this screen is its video delegate.
  // The player screen (a PlayerScreen) this screen plays on, made on first
  // use; null when no player is registered.
  const std::shared_ptr<ui::ViewController>& videoDisplayViewController();
  void playEnded(bool eof) override;

  bool prefersStatusBarHidden() override { return true; }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
  bool shouldAutorotate() override { return true; }
  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation) override {}

  StreamFavListViewController* favListController() const { return favListController_.get(); }
  ui::Toolbar* toolBar() const { return toolBar_.get(); }
  ui::NavigationItem* navItem() const { return navItem_.get(); }
  ui::Button* btnBackOrigin() const { return btnBackOrigin_.get(); }
  ui::Button* btnEditOrigin() const { return btnEditOrigin_.get(); }
  ui::Button* btnDeleteOrigin() const { return btnDeleteOrigin_.get(); }
  ui::BarButtonItem* btnDelete() const { return btnDelete_.get(); }

 private:
  std::shared_ptr<ui::NavigationBar> customNavBar_;
  std::shared_ptr<ui::NavigationItem> navItem_;
  std::shared_ptr<ui::BarButtonItem> btnBack_;
  std::shared_ptr<ui::Button> btnBackOrigin_;
  std::shared_ptr<ui::View> contentView_;
  std::shared_ptr<ui::Toolbar> toolBar_;
  std::shared_ptr<ui::BarButtonItem> btnEdit_;
  std::shared_ptr<ui::Button> btnEditOrigin_;
  std::shared_ptr<ui::BarButtonItem> btnDelete_;
  std::shared_ptr<ui::Button> btnDeleteOrigin_;
  std::shared_ptr<StreamFavListViewController> favListController_;
  std::shared_ptr<ui::ViewController> videoDisplayViewController_;  // a PlayerScreen
  std::shared_ptr<ui::ActionSheet> actionSheet_;
};
