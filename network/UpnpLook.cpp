#include "network/UpnpLook.h"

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
  auto cell = tableView->dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = ui::TableViewCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle::Default, "Cell");
  cell->setBackgroundColor(ui::Color());
  cell->contentView()->setBackgroundColor(ui::Color());
  cell->textLabel()->setBackgroundColor(ui::Color());
  cell->textLabel()->setText(title);
  cell->textLabel()->setTextColor(ui::Color::whiteColor());
  cell->textLabel()->setFont(ui::Font::systemFontOfSize(17));
  cell->imageView()->setImage(ui::Image::imageNamed(image));
  cell->setAccessoryType(opensFurther ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                      : ui::TableViewCellAccessoryType::None);
  return cell;
}

void keepUpnpBarHeight(ui::NavigationController* navigation) {
  if (!navigation) return;
  ui::NavigationBar* bar = navigation->navigationBar();
  ui::Rect frame = bar->frame();
  frame.size.height = 44;
  bar->setFrame(frame);
}
