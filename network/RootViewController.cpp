/*
 * Lists the UPnP root devices and hands a choice to the shared playback state: a media server
 * opens its root folder, and a media renderer becomes the playback target. When its view loads,
 * the list registers with the control point's device database, takes a first snapshot and then
 * starts a search. Later changes arrive on the control point's thread and become a main-thread
 * reload through a weak pointer, so a reload posted after the list is gone does nothing.
 */
#include "network/RootViewController.h"

#include "app/BackBarButton.h"
#include "network/FolderViewController.h"
#include "network/PlayBack.h"
#include "network/UpnpLook.h"
#include "network/UpnpViewController.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/upnp/ControlPoint.h"

namespace {

constexpr base::Logger kLog("network/upnp");

}  // namespace

RootViewController::RootViewController() = default;

RootViewController::~RootViewController() {
  // After this no callback runs for this list; posted reloads find it gone.
  if (controlPoint_) controlPoint_->deviceDatabase().removeObserver(this);
}

void RootViewController::viewDidLoad() {
  ui::TableViewController::viewDidLoad();
  setUpnpListBackground(tableView());
  tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  // This is taken before the observer is added, so the first change callback already has a pointer
  // to capture.
  self_ = weak_from_this();
  controlPoint_ = &upnp::ControlPoint::shared();
  // Observing before the snapshot and the search means that a device found in between still posts
  // a reload.
  controlPoint_->deviceDatabase().addObserver(this);
  mDevices_ = controlPoint_->deviceDatabase().rootDevices();
  controlPoint_->setUserAgent("Petrel/1.0", "OSX");
  controlPoint_->search();

  setTitle("upnp");
  auto* navigation = navigationController();
  if (navigation) navigation->setToolbarHidden(true);
  // The title spans the navigation controller's view when there is one, and this view otherwise.
  titleLabel_ = makeUpnpTitleLabel(navigation ? navigation->view()->frame().size.width : view()->frame().size.width);
  setToolbarItems({upnpToolbarItem(titleLabel_)});
  backBtn_ = makeBackBarButton(85, [this](ui::Control* sender) { goBack(sender); });
  navigationItem()->setLeftBarButtonItem(backBtn_);
}

void RootViewController::goBack(ui::Control*) {
  // Without a host, the Back button does nothing.
  if (parentController_) parentController_->returnToMenuView();
}

// This only logs; the snapshot is refreshed once the change is done.
void RootViewController::rootDevicesWillChange(size_t count) { kLog.debug("devices will change: %zu", count); }

void RootViewController::rootDevicesDidChange(size_t count) {
  kLog.debug("devices did change: %zu", count);
  // Never waits for the main thread: the control point's thread goes on.
  base::RunLoop::performOnMainThread(
      [weak = self_] {
        // The cast is needed because self_ is held as a plain view controller. A failed lock means
        // the list is gone, and nothing is reloaded.
        if (auto self = std::static_pointer_cast<RootViewController>(weak.lock())) self->reloadDevices();
      },
      false);
}

void RootViewController::reloadDevices() {
  // There is nothing to reload before viewDidLoad has set the control point.
  if (!controlPoint_) return;
  mDevices_ = controlPoint_->deviceDatabase().rootDevices();
  if (isViewLoaded()) tableView()->reloadData();
}

int RootViewController::tableView_numberOfRowsInSection(ui::TableView*, int) {
  return static_cast<int>(mDevices_.size());
}

double RootViewController::tableView_heightForRowAtIndexPath(ui::TableView*, ui::IndexPath) { return 56; }

std::shared_ptr<ui::TableViewCell> RootViewController::tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                       ui::IndexPath indexPath) {
  // A row outside the snapshot gets a blank device cell rather than an index past the end.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(mDevices_.size()))
    return makeUpnpCell(tableView, std::string(), "UpnpDevice.png", false);
  const auto& device = mDevices_[static_cast<size_t>(indexPath.row)];
  kLog.debug("row %d: %s", indexPath.row, device->friendlyName.c_str());
  const bool server = device->deviceType == upnp::kMediaServerType;
  return makeUpnpCell(tableView, device->friendlyName, server ? "UpnpServer.png" : "UpnpDevice.png", server);
}

void RootViewController::tableView_didSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(mDevices_.size())) return;
  const auto device = mDevices_[static_cast<size_t>(indexPath.row)];
  // A media server pushes its root folder (id "0") and is remembered as the server. A media
  // renderer shows its name in the bar and becomes the renderer. Any other device type does
  // nothing.
  if (device->deviceType == upnp::kMediaServerType) {
    auto folder = std::make_shared<FolderViewController>();
    folder->initWithMediaDevice_andHeader_andRootId(device, "root", "0");
    if (auto* navigation = navigationController()) navigation->pushViewController_animated(folder, true);
    PlayBack::GetInstance().setServer(device);
  } else if (device->deviceType == upnp::kMediaRendererType) {
    if (titleLabel_) titleLabel_->setText(device->friendlyName);
    PlayBack::GetInstance().setRenderer(device);
  }
}

bool RootViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) { return true; }

void RootViewController::willRotateToInterfaceOrientation_duration(ui::InterfaceOrientation, double) {
  keepUpnpBarHeight(navigationController());
}

void RootViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation) {
  keepUpnpBarHeight(navigationController());
}
