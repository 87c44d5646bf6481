/*
 * Shared look helpers for the UPnP list screens: a title label that can go in a toolbar item,
 * reusable table cells, the list background and the navigation bar styling. Each is a free
 * function that changes only the object it is given and keeps nothing between calls.
 */
#include "network/UpnpLook.h"

#include "app/AppConfig.h"
#include "app/AppHub.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

std::shared_ptr<ui::Label> makeUpnpTitleLabel(double width) {
  // The label sits at y 11 with height 21 across the given width and starts with no text.
  auto label = std::make_shared<ui::Label>(ui::Rect(0, 11, width, 21));
  label->setFont(ui::Font::fontWithName_size("Helvetica-Bold", 18));
  label->setBackgroundColor(ui::Color());
  label->setTextColor(ui::Color::whiteColor());
  label->setText(std::string());
  label->setTextAlignment(ui::TextAlignment::Left);
  return label;
}

std::shared_ptr<ui::BarButtonItem> upnpToolbarItem(const std::shared_ptr<ui::Label>& label) {
  return ui::BarButtonItem::initWithCustomView(label);
}

std::shared_ptr<ui::TableViewCell> makeUpnpCell(ui::TableView* tableView, const std::string& title, const char* image,
                                                bool opensFurther) {
  // Every cell shares the reuse identifier "Cell", so a reused cell has its title, colours, font,
  // image and accessory set again on every call.
  auto cell = tableView->dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = ui::TableViewCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle::Default, "Cell");
  cell->setBackgroundColor(ui::Color());
  cell->contentView()->setBackgroundColor(ui::Color());
  cell->textLabel()->setBackgroundColor(ui::Color());
  cell->textLabel()->setText(title);
  cell->textLabel()->setTextColor(ui::Color::whiteColor());
  cell->textLabel()->setFont(ui::Font::systemFontOfSize(17));
  cell->imageView()->setImage(ui::Image::imageNamed(image));
  // Shows the disclosure arrow only for rows that open further.
  cell->setAccessoryType(opensFurther ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                      : ui::TableViewCellAccessoryType::None);
  return cell;
}

void setUpnpListBackground(ui::TableView* tableView) {
  AppHub* hub = AppConfig::getCurrentInstance();
  // Uses the app's background image as a pattern when both the hub and its image exist. Otherwise
  // it falls back to solid 0x1c1c1e.
  tableView->setBackgroundColor(
      hub && hub->appBg() ? ui::Color::colorWithPatternImage(hub->appBg())
                          : ui::Color::colorWithRed_green_blue_alpha(0x1c / 255.0, 0x1c / 255.0, 0x1e / 255.0, 1));
}

void setUpnpBarLook(ui::NavigationController* navigation) {
  // A null navigation controller is ignored.
  if (!navigation) return;
  navigation->navigationBar()->setBackgroundImage_forBarMetrics(ui::Image::imageNamed("topbar.png"),
                                                                ui::BarMetrics::Default);
}

void keepUpnpBarHeight(ui::NavigationController* navigation) {
  if (!navigation) return;
  ui::NavigationBar* bar = navigation->navigationBar();
  ui::Rect frame = bar->frame();
  // Only the height is forced back to 44. The origin and width are kept.
  frame.size.height = 44;
  bar->setFrame(frame);
}
