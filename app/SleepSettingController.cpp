/*
 * Runs the sleep-timer table: section 0 holds one row with a single shared switch button, and
 * section 1 lists the kDurations entries with a checkmark on the one whose seconds equal
 * DataHelper's stored sleep value. Tapping the switch flips DataHelper's use-sleep flag and
 * redraws. Picking a duration stores its seconds, redraws so the mark moves, then tells the parent
 * through setSleepFinished. viewDidLoad must run before any cell is asked for, because it creates
 * the switch that row 0 dereferences.
 */
#include "app/SleepSettingController.h"

#include "app/AppConfig.h"
#include "app/DataHelper.h"
#include "app/SettingCell.h"
#include "app/SettingViewController.h"
#include "platform/base/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
constexpr const char* kCellId = "SleepCell";
}

SleepSettingController::SleepSettingController() : ui::ViewController("SleepSettingController") {
  // Binds the layout's "sleepTable" view to sleepTable_; every use below checks it for null.
  outlet("sleepTable", sleepTable_);
}

SleepSettingController::~SleepSettingController() = default;

void SleepSettingController::viewDidLoad() {
  if (sleepTable_) {
    sleepTable_->setRowHeight(kRowHeight);
    sleepTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    sleepTable_->setBackgroundColor(ui::Color::clearColor());
    if (AppConfig::isPad()) sleepTable_->setBackgroundView(std::make_shared<ui::View>());
  }
  switchSleep_ = std::make_shared<ui::Button>();
  switchSleep_->addTarget_action_forControlEvents(
      this, [this](ui::Control* s, ui::Event*) { SwitchChangeClick(s); }, ui::ControlEventTouchUpInside);
  // Reloads only after the switch exists, since building row 0 uses it.
  if (sleepTable_) sleepTable_->reloadData();
}

std::shared_ptr<ui::TableViewCell> SleepSettingController::tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                           ui::IndexPath ip) {
  // Both sections share one reuse id, so a cell once used for row 0 may come back for a duration
  // row.
  std::shared_ptr<ui::TableViewCell> cell = tableView->dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) {
    cell = ui::TableViewCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle::Default, kCellId);
    auto label = std::make_shared<ui::Label>();
    label->setTag(kLabelTag);
    label->setTextColor(ui::Color::lightGrayColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setOpaque(false);
    label->setFont(ui::Font::systemFontOfSize(17));
    cell->contentView()->addSubview(label);
    auto image = std::make_shared<ui::ImageView>();
    image->setTag(kImageTag);
    cell->contentView()->addSubview(image);
  }
  cell->setBackgroundColor(ui::Color::clearColor());
  cell->setOpaque(false);
  // The cast holds because every cell made here gets a Label under kLabelTag.
  auto* label = static_cast<ui::Label*>(cell->contentView()->viewWithTag(kLabelTag));
  if (ip.section == 0) {
    label->setText(base::Bundle::main().localizedString("TxtUseSleep"));
    // Moves the one switch into whichever cell now shows row 0.
    cell->contentView()->addSubview(switchSleep_);
    SettingCell::setSwitchState(*switchSleep_, DataHelper::useSleep());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Off the pad the switch sits 130 points from the right edge: a 320-wide view puts it at x
    // 190, and its 100-point width ends at 290.
    const double x = AppConfig::isPad() ? 350 : view()->frame().width() - 130;
    switchSleep_->setFrame(ui::Rect(x, 0, 100, kRowHeight));
    cell->contentView()->bringSubviewToFront(switchSleep_.get());
  } else {
    // A reused cell may still hold the switch.
    if (switchSleep_->superview() == cell->contentView().get()) switchSleep_->removeFromSuperview();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    label->setText(ip.row >= 0 && ip.row < kDurationCount ? kDurations[ip.row].text : "");
  }
  // The duration in use carries the mark; the switch row has none.
  const bool chosen = ip.section == 1 && ip.row >= 0 && ip.row < kDurationCount &&
                      kDurations[ip.row].seconds == DataHelper::getSleepValue();
  cell->setAccessoryType(chosen ? ui::TableViewCellAccessoryType::Checkmark : ui::TableViewCellAccessoryType::None);
  label->setFrame(ui::Rect(10, 10, 275, 20));
  return cell;
}

void SleepSettingController::SwitchChangeClick(ui::Control* sender) {
  if (sender == switchSleep_.get()) {
    DataHelper::setUseSleep(!DataHelper::useSleep());
    switchSleep_->setTag(DataHelper::useSleep() ? 1 : 0);
  }
  if (sleepTable_) sleepTable_->reloadData();
}

void SleepSettingController::tableView_didSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) {
  // Only duration rows store a value; taps on the switch row are ignored here.
  if (ip.section != 1 || ip.row < 0 || ip.row >= kDurationCount) return;
  DataHelper::setSleepValue(kDurations[ip.row].seconds);
  if (sleepTable_) sleepTable_->reloadData();  // the mark moves to the new choice
  if (parentDel_) parentDel_->setSleepFinished();
}

void SleepSettingController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation) {
  // The new width moves the switch, whose x is worked out in cellForRow.
  if (sleepTable_) sleepTable_->reloadData();
}

void SleepSettingController::adjustFrameSize(ui::Size size) {
  const ui::Rect f = view()->frame();
  // Keeps the origin and takes only the new size.
  view()->setFrame(ui::Rect(f.x(), f.y(), size.width, size.height));
}
