#pragma once

#include <memory>
#include <vector>

#include "platform/ui/TableViewController.h"
#include "platform/upnp/Device.h"
#include "platform/upnp/DeviceDatabaseObserver.h"

namespace ui {
class BarButtonItem;
class Label;
}  // namespace ui
namespace upnp {
class ControlPoint;
}

class UpnpViewController;

// The UPnP device list: every root device the control point knows, media
// servers opening their content. The rows show a snapshot of the device
// database taken on the main thread; a change on the control point's
// thread posts a fresh snapshot and reload to the main thread.
class RootViewController : public ui::TableViewController, public upnp::DeviceDatabaseObserver {
 public:
  RootViewController();
  ~RootViewController() override;

  void viewDidLoad() override;
  void goBack(ui::Control* sender);

  int tableView_numberOfRowsInSection(ui::TableView* tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  double tableView_heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  // Every orientation, the navigation bar 44 points high before and after a turn.
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
  void willRotateToInterfaceOrientation_duration(ui::InterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override;
  void rootDevicesWillChange(size_t count) override;
  void rootDevicesDidChange(size_t count) override;

  const std::vector<std::shared_ptr<const upnp::Device>>& mDevices() const { return mDevices_; }
  const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
  UpnpViewController* parentController() const { return parentController_; }
  void setParentController(UpnpViewController* host) { parentController_ = host; }

 private:
  void reloadDevices();

  std::vector<std::shared_ptr<const upnp::Device>> mDevices_;  // main thread's snapshot
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::BarButtonItem> backBtn_;
  UpnpViewController* parentController_ = nullptr;  // not owned
  upnp::ControlPoint* controlPoint_ = nullptr;      // set when observing
  std::weak_ptr<ui::ViewController> self_;          // set before observing, read by posted reloads
};
