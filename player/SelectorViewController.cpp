/*
 * Drives the track chooser's table from a shared string list, optionally headed by a "None" row.
 * Every row number is mapped to a list position through arrayIndexForRow, which shifts rows by one
 * when the None row is on. It returns -1 for rows past the list. Cell text, the tick mark and the
 * tap report all go through that mapping, so a list that shrank since the last load is never read
 * out of range. Taps are reported to selectorParent with the text, the isSubtitle flag and the
 * position.
 */
#include "player/SelectorViewController.h"

#include "app/CustomHeader.h"
#include "platform/base/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"

SelectorViewController::SelectorViewController()
    : ui::ViewController("SelectorViewController"),
      selectorArray_(std::make_shared<std::vector<std::string>>()),
      selectorTitle_(std::make_shared<std::string>(base::Bundle::main().localizedString("TxtSelectTrack"))) {
  // Binds the layout's table; viewDidLoad and reloadSelectorList tolerate it being null.
  outlet("selectorTable", selectorTable_);
}

void SelectorViewController::viewDidLoad() {
  view()->setBackgroundColor(ui::Color::clearColor());
  if (!selectorTable_) return;  // the layout failed; the error is logged
  selectorTable_->setBackgroundColor(ui::Color::clearColor());
  selectorTable_->setBackgroundView(nullptr);
}

void SelectorViewController::reloadSelectorList() {
  if (selectorTable_) selectorTable_->reloadData();
}

void SelectorViewController::adjustFrameSize(ui::Size size) {
  auto v = view();
  const ui::Rect frame = v->frame();
  v->setFrame(ui::Rect(frame.x(), frame.y(), size.width, size.height));
}

bool SelectorViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
  return orientation == ui::InterfaceOrientation::Portrait;
}

int SelectorViewController::arrayIndexForRow(int row) const {
  // With None on, row 0 gives -1 and row 1 gives 0; with a list of 3, row 4 gives 3, which is out
  // of range, so -1.
  const int index = useNoneOption_ ? row - 1 : row;
  return index >= 0 && static_cast<size_t>(index) < stringCount() ? index : -1;
}

std::string SelectorViewController::textForRow(int row) const {
  if (useNoneOption_ && row == 0) return kNoneTitle;
  const int index = arrayIndexForRow(row);
  return index < 0 ? std::string() : (*selectorArray_)[static_cast<size_t>(index)];
}

int SelectorViewController::tableView_numberOfRowsInSection(ui::TableView*, int) {
  // One row per string plus the None row; a null list counts as 0 strings.
  return static_cast<int>(stringCount()) + (useNoneOption_ ? 1 : 0);
}

std::shared_ptr<ui::TableViewCell> SelectorViewController::tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                           ui::IndexPath indexPath) {
  // Style is set only when a cell is created; text and accessory are set on every pass, because a
  // reused cell still carries its previous row's.
  auto cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = ui::TableViewCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    cell->textLabel()->setBackgroundColor(ui::Color::clearColor());
    cell->textLabel()->setTextColor(ui::Color::whiteColor());
    cell->setBackgroundColor(ui::Color::colorWithWhite_alpha(0.5, 0.5));
  }
  cell->textLabel()->setText(textForRow(indexPath.row));
  const bool none = useNoneOption_ && indexPath.row == 0;
  const int index = none ? -1 : arrayIndexForRow(indexPath.row);
  // A chosenIndex of -1 ticks only the None row; a stale row also maps to -1 but is never ticked.
  const bool chosen = chosenIndex_ && (none || index >= 0) && *chosenIndex_ == index;
  cell->setAccessoryType(chosen ? ui::TableViewCellAccessoryType::Checkmark : ui::TableViewCellAccessoryType::None);
  return cell;
}

std::string SelectorViewController::tableView_titleForHeaderInSection(ui::TableView*, int) {
  return selectorTitle_ ? *selectorTitle_ : std::string();
}

void SelectorViewController::tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  const bool none = useNoneOption_ && indexPath.row == 0;
  const int index = arrayIndexForRow(indexPath.row);
  if (!none && index < 0) {
    // The row no longer has a string (the list changed under the table):
    // show the list as it is now rather than report a wrong track.
    tableView->reloadData();
    return;
  }
  // The "None" row reports the empty string, not its own text.
  const std::string chosen = none ? std::string() : (*selectorArray_)[static_cast<size_t>(index)];
  // The None row reports index -1, the same convention as chosenIndex; without a parent the tap is
  // dropped.
  if (selectorParent_) selectorParent_->selectorDidSelectString_subtitle(chosen, _isSubtitle, index);
}

double SelectorViewController::tableView_heightForRowAtIndexPath(ui::TableView*, ui::IndexPath) { return kRowHeight; }

double SelectorViewController::tableView_heightForHeaderInSection(ui::TableView*, int) { return kHeaderHeight; }

// The drawn section header with both its colours see-through: the title
// alone over the picture.
std::shared_ptr<ui::View> SelectorViewController::tableView_viewForHeaderInSection(ui::TableView* tableView, int) {
  auto header = std::make_shared<CustomHeader>();
  // The header spans the table's full width at kHeaderHeight.
  header->setFrame(ui::Rect(0, 0, tableView->bounds().width(), kHeaderHeight));
  header->titleLabel()->setText(selectorTitle_ ? *selectorTitle_
                                               : std::string());  // a copy: later edits show at the next reload
  header->titleLabel()->setTextColor(ui::Color::whiteColor());
  header->setLightColor(ui::Color::colorWithRed_green_blue_alpha(200 / 255.0, 200 / 255.0, 200 / 255.0, 0));
  header->setDarkColor(ui::Color::colorWithRed_green_blue_alpha(128 / 255.0, 128 / 255.0, 128 / 255.0, 0));
  return header;
}
