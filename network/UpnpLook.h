#pragma once

#include <memory>

#include <string>

namespace ui {
class BarButtonItem;
class Label;
class NavigationController;
class TableView;
class TableViewCell;
}  // namespace ui

// The label the UPnP screens put as the only item of their (hidden)
// toolbar: bold 18 points, white on clear, left-aligned, `width` wide.
std::shared_ptr<ui::Label> makeUpnpTitleLabel(double width);
std::shared_ptr<ui::BarButtonItem> upnpToolbarItem(const std::shared_ptr<ui::Label>& label);

// A row of the device and folder lists: clear background, white 17-point
// title, the icon, and a disclosure indicator for what opens further.
std::shared_ptr<ui::TableViewCell> makeUpnpCell(ui::TableView* tableView, const std::string& title, const char* image,
                                                bool opensFurther);

// The list background of the program's other screens: the chosen
// background picture tiled, or the plain dark colour without one.
void setUpnpListBackground(ui::TableView* tableView);

// The bar of the program's other screens ("topbar.png") on the browser's
// own navigation controller.
void setUpnpBarLook(ui::NavigationController* navigation);

// The navigation bar at 44 points high, its origin and width kept: after a
// turn or a full-screen player the bar never keeps another height.
void keepUpnpBarHeight(ui::NavigationController* navigation);
