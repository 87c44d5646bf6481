#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/VideoDisplayDelegate.h"
#include "platform/ui/TableViewController.h"
#include "platform/upnp/ContainerBrowse.h"
#include "platform/upnp/Device.h"
#include "platform/upnp/MediaObject.h"

namespace ui {
class BarButtonItem;
class Label;
}  // namespace ui

// One folder of a media server: its folders push a further folder screen,
// its items play in this screen's own player screen, resuming by address.
// The folder is listed in the background: rows appear page by page as the
// server sends them, and a server too slow to finish by the deadline ends
// in a message over what has arrived.
class FolderViewController : public ui::TableViewController, public VideoDisplayDelegate {
 public:
  FolderViewController();
  ~FolderViewController() override;

  void initWithMediaDevice_andHeader_andRootId(std::shared_ptr<const upnp::Device> device, std::string header,
                                               std::string rootId);
  void viewDidLoad() override;

  int tableView_numberOfRowsInSection(ui::TableView* tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  double tableView_heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  // Every orientation, the navigation bar 44 points high before and after a turn.
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
  void willRotateToInterfaceOrientation_duration(ui::InterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override;
  // The player screen (a PlayerScreen) this screen plays on, made on first
  // use; null when no player is registered.
  const std::shared_ptr<ui::ViewController>& videoDisplayViewController();
  void playEnded(bool eof) override;

  const std::string& m_rootId() const { return m_rootId_; }
  const std::string& m_title() const { return m_title_; }
  const std::vector<std::shared_ptr<upnp::MediaObject>>& m_playList() const { return m_playList_; }
  const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
  // Whether the listing is still coming in.
  bool isBrowsing() const { return browse_ && !browse_->finished(); }

  // The time limits of the folder screens made from now on.
  static upnp::ContainerBrowse::Limits browseLimits();
  static void setBrowseLimits(upnp::ContainerBrowse::Limits limits);

 private:
  void play(const upnp::MediaObject& item);
  void browseEnded(upnp::ContainerBrowse::Outcome outcome);

  std::string m_rootId_;
  std::string m_title_;
  std::shared_ptr<const upnp::Device> m_device_;  // shared: the server may leave the list meanwhile
  std::vector<std::shared_ptr<upnp::MediaObject>> m_playList_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::BarButtonItem> backBtn_;
  std::shared_ptr<ui::ViewController> videoDisplayViewController_;  // a PlayerScreen
  std::unique_ptr<upnp::ContainerBrowse> browse_;                   // main thread; its callbacks end with it
};
