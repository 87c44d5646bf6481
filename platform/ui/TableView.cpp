/*
 * Implements a scrolling table that keeps cells only for the rows in view. rebuildGeometry asks
 * the data source and delegate for counts and heights and caches each section's header top and row
 * tops; lookups use binary search over this cache. layoutVisibleRows pools cells that scroll off
 * by reuse identifier and asks the data source for the rows coming in. Scrolling moves
 * bounds.origin.y, clamped to the content height. Loading is lazy: setting the data source or
 * delegate clears loaded_, and the next query, layout or touch reloads. Touches become taps,
 * vertical drags, or leftward swipes that open a row's Delete button.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Logger.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {

const base::Logger log("ui/table");

constexpr double kTouchSlop = 8;       // a touch moving less than this is a tap
constexpr double kSwipeDistance = 30;  // leftward travel that opens the Delete button
constexpr double kGroupedInset = 10;   // side margin of grouped sections
constexpr double kGroupedGap = 10;     // space below a grouped section
// Header height of a grouped section that has a title or a header view.
constexpr double kGroupedTitledHeader = 40;
constexpr double kSeparatorInset = 0;

// The header a plain table shows for a section with a title.
class HeaderView : public View {
 public:
  HeaderView(const std::string& title, bool grouped) {
    setUserInteractionEnabled(false);
    // Grouped headers stay transparent over the table colour; plain headers get a near-opaque
    // fill, and placeHeaders pins only opaque headers.
    if (!grouped) setBackgroundColor(Color::colorWithRed_green_blue_alpha(0.93, 0.94, 0.96, 0.96));
    label_ = std::make_shared<Label>();
    label_->setBackgroundColor(Color::clearColor());
    label_->setText(title);
    label_->setFont(grouped ? Font::systemFontOfSize(14) : Font::boldSystemFontOfSize(15));
    label_->setTextColor(grouped ? Color::colorWithWhite_alpha(0.42, 1) : Color::colorWithWhite_alpha(0.25, 1));
    addSubview(label_);
  }
  void layoutSubviews() override {
    const Rect b = bounds();
    // The label is 24 tall, 26 above the bottom, with 12-point side margins: a 40-tall header puts
    // it at y 14. Headers 30 tall or less let the label fill the height.
    label_->setFrame({12, b.height() > 30 ? b.height() - 26 : 0, b.width() - 24, b.height() > 30 ? 24 : b.height()});
  }

 private:
  std::shared_ptr<Label> label_;
};

}  // namespace

TableView::TableView(const Rect& frame, TableViewStyle style) : View(frame), style_(style) {
  setClipsToBounds(true);
  setBackgroundColor(style == TableViewStyle::Grouped ? Color::colorWithRed_green_blue_alpha(0.94, 0.94, 0.96, 1)
                                                      : Color::whiteColor());
  // Grouped sections without a title use this gap as their header height.
  if (style == TableViewStyle::Grouped) sectionHeaderHeight_ = kGroupedGap;
}

void TableView::setDataSource(TableViewDataSource* dataSource) {
  dataSource_ = dataSource;
  // Only marks the data stale; the next layout or query reloads.
  loaded_ = false;
  setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate) {
  delegate_ = delegate;
  loaded_ = false;
  setNeedsLayout();
}

void TableView::setRowHeight(double height) {
  rowHeight_ = height;
  // Before the first load there is nothing to rebuild; that load reads the new height.
  if (loaded_) reloadData();
}

void TableView::setSectionHeaderHeight(double height) {
  sectionHeaderHeight_ = height;
  if (loaded_) reloadData();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
  separatorStyle_ = style;
  // Updates only the cells on screen; layoutVisibleRows gives the setting to cells that come in
  // later.
  for (auto& [ip, cell] : visible_)
    cell->setSeparator(style != TableViewCellSeparatorStyle::None, separatorColor_, kSeparatorInset);
}

void TableView::setSeparatorColor(const Color& color) {
  separatorColor_ = color;
  setSeparatorStyle(separatorStyle_);
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setUserInteractionEnabled(false);
    backgroundView_->setFrame(bounds());
    // Index 0 puts it under every cell and header.
    insertSubview_atIndex(backgroundView_, 0);
  }
}

// --- Data -------------------------------------------------------------------

void TableView::ensureLoaded() {
  if (!loaded_) reloadData();
}

void TableView::reloadData() {
  loaded_ = true;
  clearVisible();
  selected_.reset();
  if (swiped_) {
    // The swiped row's cell went back to the pool with its button hidden.
    swiped_.reset();
    // editing_ was set by beginSwipeDelete, so it is cleared together with the swipe.
    editing_ = false;
  }
  // The geometry comes first because clampOffset reads the new contentHeight_.
  rebuildGeometry();
  Rect b = bounds();
  b.origin.y = clampOffset(b.origin.y);
  setBounds(b);
  layoutVisibleRows();
}

void TableView::rebuildGeometry() {
  sections_.clear();
  double y = 0;
  // Negative counts are taken as zero; a table without a data source has no sections.
  const int count = dataSource_ ? std::max(0, dataSource_->numberOfSectionsInTableView(this)) : 0;
  for (int s = 0; s < count; ++s) {
    Section sec;
    sec.top = y;
    // A negative height from the delegate means the default. Grouped: 40 with a title, else
    // sectionHeaderHeight_. Plain: sectionHeaderHeight_ with a title, else 0.
    double h = delegate_ ? delegate_->tableView_heightForHeaderInSection(this, s) : -1;
    if (h < 0) {
      // count is above zero only when there is a data source, so dataSource_ is set here.
      const bool hasHeader = !dataSource_->tableView_titleForHeaderInSection(this, s).empty() ||
                             (delegate_ && delegate_->tableView_viewForHeaderInSection(this, s));
      if (style_ == TableViewStyle::Grouped) {
        h = hasHeader ? kGroupedTitledHeader : sectionHeaderHeight_;
      } else {
        h = hasHeader ? sectionHeaderHeight_ : 0;
      }
    }
    sec.headerHeight = h;
    y += h;
    const int rows = std::max(0, dataSource_->tableView_numberOfRowsInSection(this, s));
    // rowTops holds rows + 1 entries, the last being the bottom of the last row. With a 20-point
    // header and three 44-point rows they are 20, 64, 108 and 152.
    sec.rowTops.reserve(static_cast<size_t>(rows) + 1);
    for (int r = 0; r < rows; ++r) {
      sec.rowTops.push_back(y);
      double rh = delegate_ ? delegate_->tableView_heightForRowAtIndexPath(this, {s, r}) : -1;
      y += rh < 0 ? rowHeight_ : rh;
    }
    sec.rowTops.push_back(y);
    // The gap lies below the last row's bottom, outside rowTops.
    if (style_ == TableViewStyle::Grouped) y += kGroupedGap;
    sections_.push_back(std::move(sec));
  }
  contentHeight_ = y;
}

int TableView::numberOfSections() {
  ensureLoaded();
  return static_cast<int>(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
  ensureLoaded();
  // A section out of range has 0 rows.
  return section >= 0 && section < static_cast<int>(sections_.size()) ? sections_[section].rows() : 0;
}

// Checks against the cached geometry and does not load.
bool TableView::validIndexPath(IndexPath ip) const {
  return ip.section >= 0 && ip.section < static_cast<int>(sections_.size()) && ip.row >= 0 &&
         ip.row < sections_[ip.section].rows();
}

// Hands out the most recently pooled cell; nullptr tells the data source to make a new cell.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = pool_.find(identifier);
  if (it == pool_.end() || it->second.empty()) return nullptr;
  auto cell = std::move(it->second.back());
  it->second.pop_back();
  cell->prepareForReuse();
  return cell;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
  cell->removeFromSuperview();
  cell->hideDeleteConfirmation();
  // Cells without an identifier are dropped rather than pooled.
  if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::clearVisible() {
  for (auto& [ip, cell] : visible_) recycle(cell);
  visible_.clear();
  // Headers are not pooled; placeHeaders gets them again when needed.
  for (auto& [s, header] : headers_) header->removeFromSuperview();
  headers_.clear();
}

void TableView::deleteRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& indexPaths,
                                                        TableViewRowAnimation) {
  ensureLoaded();
  std::vector<int> before;
  // Row counts from before the delete, kept for the check after the data source is asked again.
  for (auto& s : sections_) before.push_back(s.rows());
  // Each row's cell moves up past the deleted rows above it.
  std::vector<IndexPath> gone(indexPaths);
  std::sort(gone.begin(), gone.end());
  // Sorted and unique, so a path named twice counts once.
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  // Deleting rows 1 and 3 of section 0 moves row 2 to 1 and row 4 to 2. Rows 1 and 3 yield
  // nullopt, and paths in other sections keep their place.
  auto shifted = [&](IndexPath ip) -> std::optional<IndexPath> {
    int removedAbove = 0;
    for (const auto& g : gone) {
      if (g == ip) return std::nullopt;
      if (g.section == ip.section && g.row < ip.row) ++removedAbove;
    }
    return IndexPath{ip.section, ip.row - removedAbove};
  };
  std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
  for (auto& [ip, cell] : visible_) {
    if (auto to = shifted(ip)) {
      kept[*to] = cell;
    } else {
      recycle(cell);
    }
  }
  visible_ = std::move(kept);
  // A deleted selected row leaves nothing selected.
  if (selected_) selected_ = shifted(*selected_);
  swiped_.reset();
  rebuildGeometry();
  // Every index path names a row that existed, and each section lost
  // exactly the rows named in it; otherwise the data source and the table
  // disagree and only a full reload shows the truth.
  bool consistent = sections_.size() == before.size();
  for (size_t s = 0; consistent && s < sections_.size(); ++s) {
    int removed = 0;
    for (const auto& g : gone) {
      if (g.section == static_cast<int>(s)) {
        if (g.row < 0 || g.row >= before[s]) consistent = false;
        ++removed;
      }
    }
    consistent = consistent && sections_[s].rows() == before[s] - removed;
  }
  if (!consistent) {
    log.warn("deleted rows do not match the data source's counts; reloading");
    reloadData();
    return;
  }
  // The content may now be shorter, so the offset is clamped again.
  Rect b = bounds();
  b.origin.y = clampOffset(b.origin.y);
  setBounds(b);
  layoutVisibleRows();
}

void TableView::insertRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>&, TableViewRowAnimation) {
  // Rows below the new ones change their index; rebuilding the visible
  // cells keeps every row with the right cell.
  const Point offset = contentOffset();
  // reloadData clears the selection and may clamp the offset, so both are kept and put back; the
  // selection is restored as the same index path.
  const auto selected = selected_;
  reloadData();
  setContentOffset(offset);
  selected_ = selected;
}

void TableView::reloadRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& indexPaths,
                                                        TableViewRowAnimation) {
  // Only cells on screen are dropped; the geometry is not rebuilt, so rows keep their heights.
  for (const auto& ip : indexPaths) {
    auto it = visible_.find(ip);
    if (it == visible_.end()) continue;
    recycle(it->second);
    visible_.erase(it);
  }
  // Asks the data source again for the dropped rows that are still in view.
  layoutVisibleRows();
}

// --- Geometry ---------------------------------------------------------------

double TableView::rowInset() const { return style_ == TableViewStyle::Grouped ? kGroupedInset : 0; }

Size TableView::contentSize() {
  ensureLoaded();
  return {bounds().width(), contentHeight_};
}

double TableView::clampOffset(double y) {
  // The offset stays between 0 and content height minus view height: content 500 in a 300-point
  // view allows 0 to 200, and shorter content allows only 0.
  return std::clamp(y, 0.0, std::max(0.0, contentHeight_ - bounds().height()));
}

Rect TableView::rectForRowAtIndexPath(IndexPath ip) {
  ensureLoaded();
  if (!validIndexPath(ip)) return {};
  const Section& s = sections_[ip.section];
  const double inset = rowInset();
  // Grouped rows are inset 10 points each side; each height is the gap between consecutive tops.
  return {inset, s.rowTops[ip.row], bounds().width() - 2 * inset, s.rowTops[ip.row + 1] - s.rowTops[ip.row]};
}

Rect TableView::rectForHeaderInSection(int section) {
  ensureLoaded();
  if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
  // A header spans the full width, even in grouped style.
  return {0, sections_[section].top, bounds().width(), sections_[section].headerHeight};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
  ensureLoaded();
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& sec = sections_[s];
    // Headers, gaps and empty sections match no row. With tops 20, 64, 108 and 152 and y 70,
    // upper_bound lands on 108 at index 2, so the row is 1.
    if (sec.rows() == 0 || p.y < sec.rowTops.front() || p.y >= sec.rowTops.back()) continue;
    const auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), p.y);
    return IndexPath{static_cast<int>(s), static_cast<int>(it - sec.rowTops.begin()) - 1};
  }
  return std::nullopt;
}

// Searches only the cells on screen.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
  for (const auto& [ip, c] : visible_) {
    if (c.get() == cell) return ip;
  }
  return std::nullopt;
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath ip) {
  ensureLoaded();
  auto it = visible_.find(ip);
  // A row out of view has no cell and gives nullptr.
  return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() {
  ensureLoaded();
  std::vector<TableViewCell*> cells;
  for (auto& [ip, c] : visible_) cells.push_back(c.get());
  return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  ensureLoaded();
  std::vector<IndexPath> ips;
  for (auto& [ip, c] : visible_) ips.push_back(ip);
  return ips;
}

View* TableView::headerViewForSection(int section) const {
  auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second.get();
}

void TableView::setContentOffset_animated(Point offset, bool) {
  ensureLoaded();
  Rect b = bounds();
  b.origin = {0, clampOffset(offset.y)};
  // No change means no relayout.
  if (b == bounds()) return;
  setBounds(b);
  layoutVisibleRows();
}

void TableView::scrollToRowAtIndexPath_atScrollPosition_animated(IndexPath ip, TableViewScrollPosition position,
                                                                 bool animated) {
  ensureLoaded();
  if (!validIndexPath(ip)) {
    log.warn("scroll to missing row %d in section %d", ip.row, ip.section);
    return;
  }
  const Rect row = rectForRowAtIndexPath(ip);
  const double h = bounds().height();
  double y = contentOffset().y;
  switch (position) {
    case TableViewScrollPosition::Top:
      y = row.y();
      break;
    case TableViewScrollPosition::Middle:
      y = row.midY() - h / 2;
      break;
    case TableViewScrollPosition::Bottom:
      y = row.maxY() - h;
      break;
    // With the view at 0 to 300 and a row at 320 to 364, y becomes 64 so the row's bottom meets
    // the view's. A row already fully shown leaves y unchanged.
    case TableViewScrollPosition::None:
      if (row.y() < y) {
        y = row.y();
      } else if (row.maxY() > y + h) {
        y = row.maxY() - h;
      }
      break;
  }
  // The target is clamped there, so rows near the end may not reach Top or Middle.
  setContentOffset_animated({0, y}, animated);
}

// --- Cells in view ----------------------------------------------------------

void TableView::layoutSubviews() {
  if (!loaded_) {
    // reloadData lays out the rows itself.
    reloadData();
    return;
  }
  Rect b = bounds();
  // A change of height can leave the old offset past the end.
  if (b.origin.y != clampOffset(b.origin.y)) {
    b.origin.y = clampOffset(b.origin.y);
    setBounds(b);
  }
  layoutVisibleRows();
}

void TableView::layoutVisibleRows() {
  // inLayout_ stops re-entry from the addSubview, data source or delegate calls made during this
  // pass.
  if (inLayout_ || !dataSource_) return;
  inLayout_ = true;
  const Rect b = bounds();
  const double top = b.y(), bottom = b.maxY();
  std::map<IndexPath, std::shared_ptr<TableViewCell>> keep;
  std::vector<IndexPath> wanted;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& sec = sections_[s];
    if (sec.rows() == 0 || sec.rowTops.back() <= top || sec.rowTops.front() >= bottom) continue;
    // first is the last row whose top is at or above the view's top. It is -1 when the view starts
    // above the section's first row, hence the max. With tops 20, 64, 108 and 152 and the view's
    // top at 70, it is 1.
    auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), top) - sec.rowTops.begin() - 1;
    for (long r = std::max(0L, first); r < sec.rows() && sec.rowTops[r] < bottom; ++r) {
      wanted.push_back({static_cast<int>(s), static_cast<int>(r)});
    }
  }
  // Cells that left the view go back to the pool before new ones are
  // asked for, so the data source can reuse them at once.
  for (auto& [ip, cell] : visible_) {
    // wanted is filled section by section and row by row, the sorted order binary_search needs.
    if (!std::binary_search(wanted.begin(), wanted.end(), ip)) {
      recycle(cell);
    } else {
      keep[ip] = cell;
    }
  }
  visible_ = std::move(keep);
  const bool separators = separatorStyle_ != TableViewCellSeparatorStyle::None;
  for (const IndexPath& ip : wanted) {
    auto it = visible_.find(ip);
    std::shared_ptr<TableViewCell> cell;
    if (it != visible_.end()) {
      cell = it->second;
    } else {
      cell = dataSource_->tableView_cellForRowAtIndexPath(this, ip);
      if (!cell) {
        // Showing an empty row beats failing the whole table.
        log.error("no cell for row %d in section %d", ip.row, ip.section);
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, std::string());
      }
      visible_[ip] = cell;
      // Only new cells take the selection; kept cells keep their state.
      cell->setSelected(selected_ == ip);
    }
    cell->setFrame(rectForRowAtIndexPath(ip));
    cell->setSeparator(separators, separatorColor_, kSeparatorInset);
    if (cell->superview() != this) {
      addSubview(cell);
      // The delegate hears once each time a cell is added, not on every layout.
      if (delegate_) delegate_->tableView_willDisplayCell_forRowAtIndexPath(this, cell.get(), ip);
    }
  }
  placeHeaders();
  if (backgroundView_) {
    backgroundView_->setFrame(b);
    // Cells added above are placed over the background, so it is sent back again.
    sendSubviewToBack(backgroundView_.get());
  }
  inLayout_ = false;
}

void TableView::placeHeaders() {
  const Rect b = bounds();
  std::map<int, std::shared_ptr<View>> keep;
  for (size_t si = 0; si < sections_.size(); ++si) {
    const int s = static_cast<int>(si);
    const Section& sec = sections_[si];
    // Headers with no height, or that are off screen, are skipped; the loop below removes any they
    // had.
    if (sec.headerHeight <= 0 || sec.bottom() <= b.y() || sec.top >= b.maxY()) continue;
    std::shared_ptr<View> header;
    if (auto it = headers_.find(s); it != headers_.end()) {
      header = it->second;
    } else {
      header = delegate_ ? delegate_->tableView_viewForHeaderInSection(this, s) : nullptr;
      if (!header) {
        const std::string title = dataSource_->tableView_titleForHeaderInSection(this, s);
        // A section with no title and no header view shows nothing in its header space.
        if (title.empty()) continue;
        header = std::make_shared<HeaderView>(title, style_ == TableViewStyle::Grouped);
      }
    }
    // Plain tables keep the header of the section in view pinned to the top,
    // over its rows; a see-through header would show them through its text,
    // so it scrolls with its section instead.
    double y = sec.top;
    if (style_ == TableViewStyle::Plain && !header->backgroundColor().isClear())
      y = std::min(std::max(sec.top, b.y()), sec.bottom() - sec.headerHeight);
    header->setFrame({0, y, b.width(), sec.headerHeight});
    if (header->superview() != this) addSubview(header);
    // Brought to the front so a pinned header covers the rows scrolling under it.
    bringSubviewToFront(header.get());
    keep[s] = header;
  }
  for (auto& [s, header] : headers_) {
    if (!keep.count(s)) header->removeFromSuperview();
  }
  headers_ = std::move(keep);
}

// --- Selection and editing --------------------------------------------------

void TableView::selectRowAtIndexPath_animated_scrollPosition(std::optional<IndexPath> ip, bool animated,
                                                             TableViewScrollPosition position) {
  ensureLoaded();
  if (selected_) {
    if (auto* old = cellForRowAtIndexPath(*selected_)) old->setSelected_animated(false, animated);
  }
  selected_.reset();
  if (!ip || !validIndexPath(*ip)) return;
  // Set before scrolling, so a cell created by the scroll's layout comes in selected.
  selected_ = ip;
  if (position != TableViewScrollPosition::None)
    scrollToRowAtIndexPath_atScrollPosition_animated(*ip, position, animated);
  // The cell is nullptr when the row is still off screen; layoutVisibleRows selects it when it
  // appears.
  if (auto* cell = cellForRowAtIndexPath(*ip)) cell->setSelected_animated(true, animated);
}

void TableView::deselectRowAtIndexPath_animated(IndexPath ip, bool animated) {
  if (auto* cell = cellForRowAtIndexPath(ip)) cell->setSelected_animated(false, animated);
  // The selection clears only when this is the selected row.
  if (selected_ == ip) selected_.reset();
}

void TableView::setEditing_animated(bool editing, bool) {
  editing_ = editing;
  // Leaving editing also closes an open Delete button.
  if (!editing && swiped_) {
    if (auto* cell = cellForRowAtIndexPath(*swiped_)) cell->hideDeleteConfirmation();
    swiped_.reset();
  }
}

void TableView::beginSwipeDelete(IndexPath ip) {
  auto* cell = cellForRowAtIndexPath(ip);
  if (!cell) return;
  setEditing(false);
  editing_ = true;
  swiped_ = ip;
  // The cell is captured rather than the path, and commitDelete looks up the path at tap time, so
  // rows moved since the swipe still resolve.
  cell->showDeleteConfirmation([this, cell] { commitDelete(cell); });
}

void TableView::commitDelete(TableViewCell* cell) {
  const auto ip = indexPathForCell(cell);
  if (!ip || !dataSource_) return;
  // The data source may drop its last reference to the cell.
  auto keep = std::static_pointer_cast<TableViewCell>(cell->shared_from_this());
  cell->hideDeleteConfirmation();
  swiped_.reset();
  dataSource_->tableView_commitEditingStyle_forRowAtIndexPath(this, TableViewCellEditingStyle::Delete, *ip);
}

// --- Touches ----------------------------------------------------------------

Point TableView::touchPoint(const Touch& touch) const {
  // In the table's own space without the scroll, which does not move while
  // the table scrolls and turns with the table.
  const Point p = touch.locationInView(this);
  return {p.x - bounds().x(), p.y - bounds().y()};
}

void TableView::highlightPressed(bool on) {
  // No row under the touch means nothing to highlight.
  if (!pressed_) return;
  if (auto* cell = cellForRowAtIndexPath(*pressed_);
      cell && cell->selectionStyle() != TableViewCellSelectionStyle::None) {
    cell->setHighlighted(on);
  }
}

void TableView::touchesBegan_withEvent(const TouchSet& touches, Event*) {
  if (touches.empty()) return;
  ensureLoaded();
  // The gesture stays Pending until the touch moves past kTouchSlop.
  gesture_ = Gesture::Pending;
  touchStart_ = touchPoint(*touches.front());
  offsetAtStart_ = contentOffset().y;
  // Unlike touchStart_, the row is found in content coordinates.
  pressed_ = indexPathForRowAtPoint(touches.front()->locationInView(this));
  // Nothing is highlighted while a Delete button is open, or while selection is off.
  if (!swiped_ && allowsSelection_ && (!editing_ || allowsSelectionDuringEditing_)) highlightPressed(true);
}

void TableView::touchesMoved_withEvent(const TouchSet& touches, Event*) {
  if (touches.empty() || gesture_ == Gesture::None) return;
  const Point p = touchPoint(*touches.front());
  const double dx = p.x - touchStart_.x, dy = p.y - touchStart_.y;
  if (gesture_ == Gesture::Pending) {
    if (std::fabs(dx) < kTouchSlop && std::fabs(dy) < kTouchSlop) return;
    highlightPressed(false);
    // The type is fixed once per touch. Mostly horizontal movement is a swipe; vertical movement
    // is a drag, or nothing at all when scrolling is off.
    if (std::fabs(dx) > std::fabs(dy)) {
      gesture_ = Gesture::Swiping;
    } else {
      gesture_ = scrollEnabled_ ? Gesture::Dragging : Gesture::None;
    }
  }
  // The offset follows the finger: dragging 40 points down from offset 100 gives 60.
  if (gesture_ == Gesture::Dragging) setContentOffset({0, offsetAtStart_ - dy});
}

void TableView::touchesEnded_withEvent(const TouchSet& touches, Event*) {
  if (touches.empty()) return;
  const Gesture gesture = gesture_;
  gesture_ = Gesture::None;
  highlightPressed(false);
  const Point p = touchPoint(*touches.front());
  if (gesture == Gesture::Swiping) {
    // Opens only after 30 or more points to the left, over a row, with no other button open, when
    // the data source allows editing and the delegate, if any, answers Delete.
    if (p.x - touchStart_.x <= -kSwipeDistance && pressed_ && dataSource_ && !swiped_ &&
        dataSource_->tableView_canEditRowAtIndexPath(this, *pressed_) &&
        (!delegate_ ||
         delegate_->tableView_editingStyleForRowAtIndexPath(this, *pressed_) == TableViewCellEditingStyle::Delete)) {
      beginSwipeDelete(*pressed_);
    } else if (swiped_) {
      // Any other swipe closes the open button.
      setEditing_animated(false, true);
    }
    return;
  }
  // A drag, or a touch turned to None, ends with no tap.
  if (gesture == Gesture::Pending) tapAt(touches.front()->locationInView(this));
}

void TableView::touchesCancelled_withEvent(const TouchSet&, Event*) {
  highlightPressed(false);
  gesture_ = Gesture::None;
}

void TableView::tapAt(Point p) {
  if (swiped_) {
    // A tap anywhere but the Delete button puts the row back.
    setEditing_animated(false, true);
    return;
  }
  if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return;
  const auto ip = indexPathForRowAtPoint(p);
  if (!ip) return;
  // Tapping the selected row again selects it anew and notifies the delegate again, without a
  // deselect.
  if (selected_ && *selected_ != *ip) {
    const IndexPath old = *selected_;
    deselectRowAtIndexPath_animated(old, false);
    if (delegate_) delegate_->tableView_didDeselectRowAtIndexPath(this, old);
  }
  selectRowAtIndexPath_animated_scrollPosition(*ip, false, TableViewScrollPosition::None);
  if (delegate_) delegate_->tableView_didSelectRowAtIndexPath(this, *ip);
}

bool TableView::scrollWheel(double dx, double dy) {
  ensureLoaded();
  // The event goes to View when the table cannot scroll. A positive dy lowers the offset, so
  // offset 100 with dy 30 becomes 70.
  if (!scrollEnabled_ || contentHeight_ <= bounds().height() || dy == 0) return View::scrollWheel(dx, dy);
  setContentOffset({0, contentOffset().y - dy});
  return true;
}

}  // namespace ui
