/*
 * Builds a table row for a MediaItem, or refreshes a reused one. makeCell creates the row's
 * content views, each with a fixed tag, and findParts finds them again by those tags. The
 * generator method replaces any cell that lacks a part, then sets visibility, texts and frames
 * inside one animation block. After that block it hides the position bar wherever its text line is
 * hidden. progressOf gives the bar's length and played fraction, and the detail button reaches the
 * list's togglePrivate only through a weak reference.
 */
#include "medialist/JListViewCell.h"

#include <algorithm>
#include <cmath>

#include "medialist/JListViewController.h"
#include "media/MediaItem.h"
#include "platform/base/Bundle.h"
#include "platform/base/Format.h"
#include "platform/base/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StringDrawing.h"

namespace {

using ui::Rect;

// Raw pointers into the cell's content view. They are valid only while that view keeps these
// subviews.
struct Parts {
  ui::ImageView* lock;
  ui::ImageView* check;
  ui::Button* icon;
  ui::Label* name;
  ui::Label* info1;
  ui::Label* info2;
  ui::Button* detail;
  ui::View* track;
  ui::View* fill;
};

bool isPad() { return base::Device::current().kind() == base::Device::Kind::Pad; }

std::shared_ptr<ui::Label> infoLabel(int tag) {
  auto label = std::make_shared<ui::Label>();
  label->setTag(tag);
  label->setTextColor(ui::Color::lightGrayColor());
  label->setHighlightedTextColor(ui::Color::whiteColor());
  label->setBackgroundColor(ui::Color::clearColor());
  // 15 points on a pad and 13 otherwise, for both information lines.
  label->setFont(ui::Font::systemFontOfSize(isPad() ? 15 : 13));
  label->setShadowOffset({0, 1});
  return label;
}

// Only adds the tagged subviews; their frames are all set later by the generator method. h is the
// name's font size, and the generator passes its H, which is 16 or 15.
std::shared_ptr<ui::TableViewCell> makeCell(JListViewController* delegate, int width, const std::string& identifier,
                                            double h) {
  auto cell = ui::TableViewCell::initWithFrame_reuseIdentifier(Rect(0, 0, width, 48), identifier);
  cell->setBackgroundColor(ui::Color::clearColor());
  ui::View& content = *cell->contentView();

  auto lock = std::make_shared<ui::ImageView>(ui::Image::imageNamed("Lock.png"));
  lock->setTag(JListViewCell::kTagLock);
  content.addSubview(lock);
  auto check = std::make_shared<ui::ImageView>();
  check->setTag(JListViewCell::kTagCheck);
  content.addSubview(check);
  auto icon = ui::Button::buttonWithType(ui::ButtonType::Custom);
  icon->setTag(JListViewCell::kTagIcon);
  // The icon only shows an image and a title; it takes no touches itself.
  icon->setUserInteractionEnabled(false);
  content.addSubview(icon);

  auto name = std::make_shared<ui::Label>();
  name->setTag(JListViewCell::kTagName);
  name->setTextColor(ui::Color::whiteColor());
  name->setHighlightedTextColor(ui::Color::whiteColor());
  name->setBackgroundColor(ui::Color::clearColor());
  name->setFont(ui::Font::boldSystemFontOfSize(h));
  name->setShadowOffset({2, 2});
  content.addSubview(name);
  content.addSubview(infoLabel(JListViewCell::kTagInfo1));
  content.addSubview(infoLabel(JListViewCell::kTagInfo2));

  auto detail = ui::Button::buttonWithType(ui::ButtonType::Custom);
  detail->setTag(JListViewCell::kTagDetail);
  // The cell may outlive the list (a view kept elsewhere): the button
  // reaches the list only while it exists.
  std::weak_ptr<ui::ViewController> list;
  // With no delegate the weak pointer stays empty, so lock() yields null, the cast yields null and
  // a tap does nothing.
  if (delegate) list = delegate->weak_from_this();
  detail->addTarget_action_forControlEvents(
      delegate,
      [list](ui::Control* sender, ui::Event*) {
        const std::shared_ptr<ui::ViewController> alive = list.lock();
        // weak_from_this gives the base ViewController, so the owner is cast back to the list
        // before the call.
        if (auto* owner = dynamic_cast<JListViewController*>(alive.get())) {
          owner->togglePrivate(dynamic_cast<ui::Button*>(sender));
        }
      },
      ui::ControlEventTouchUpInside);
  content.addSubview(detail);

  auto track = std::make_shared<ui::View>();
  track->setTag(JListViewCell::kTagTrack);
  track->setBackgroundColor(ui::Color::darkGrayColor());
  content.addSubview(track);
  auto fill = std::make_shared<ui::View>();
  fill->setTag(JListViewCell::kTagFill);
  fill->setBackgroundColor(ui::Color::colorWithRed_green_blue_alpha(1, 69 / 255.0, 58 / 255.0, 1));
  content.addSubview(fill);
  return cell;
}

template <typename T>
T* part(ui::View& content, int tag) {
  // Null when no subview has the tag or the tagged view is of another type.
  return dynamic_cast<T*>(content.viewWithTag(tag));
}

// Nullopt if any of the nine parts is missing. The generator then builds a new cell instead of
// filling a cell made elsewhere.
std::optional<Parts> findParts(ui::TableViewCell& cell) {
  ui::View& c = *cell.contentView();
  Parts p{part<ui::ImageView>(c, JListViewCell::kTagLock), part<ui::ImageView>(c, JListViewCell::kTagCheck),
          part<ui::Button>(c, JListViewCell::kTagIcon),    part<ui::Label>(c, JListViewCell::kTagName),
          part<ui::Label>(c, JListViewCell::kTagInfo1),    part<ui::Label>(c, JListViewCell::kTagInfo2),
          part<ui::Button>(c, JListViewCell::kTagDetail),  part<ui::View>(c, JListViewCell::kTagTrack),
          part<ui::View>(c, JListViewCell::kTagFill)};
  if (!p.lock || !p.check || !p.icon || !p.name || !p.info1 || !p.info2 || !p.detail || !p.track || !p.fill) {
    return std::nullopt;
  }
  return p;
}

std::string localized(const char* key) { return base::Bundle::main().localizedString(key); }

std::string countText(int n, const char* one, const char* many) {
  // Only n > 1 takes the plural key, so 0 and 1 both use the singular one. For example, 3 folders
  // give "3 " followed by the localized "TxtFolders".
  return base::stringWithFormat("%d %s", n, localized(n > 1 ? many : one).c_str());
}

}  // namespace

// m is the second line measured at fontSize, less 7 and truncated, never below 0. For example, a
// width of 87.6 gives trunc(80.6) = 80, and an empty line gives 0. f is currentTime/totalTime
// clamped to 0..1, or 0 when the total is 0. For example, 30 of 120 gives 0.25.
JListViewCell::Progress JListViewCell::progressOf(const MediaItem& item, const std::string& secondLine,
                                                  double fontSize) {
  const double textWidth =
      secondLine.empty() ? 0 : ui::sizeWithFont(secondLine, ui::Font::systemFontOfSize(fontSize)).width;
  const double m = std::max(0.0, std::trunc(textWidth - 7));
  double f = item.totalTime() > 0 ? static_cast<double>(item.currentTime()) / item.totalTime() : 0;
  f = std::clamp(f, 0.0, 1.0);
  return {m, f};
}

std::shared_ptr<ui::TableViewCell> JListViewCell::
    generateTableViewCellWithItem_withDelegate_forCell_withWidth_withIndex_withIdentifier_andAccesoryType_andSelectionStyle(
        const std::shared_ptr<MediaItem>& item, JListViewController* delegate, std::shared_ptr<ui::TableViewCell> cell,
        int width, int index, const std::string& identifier, ui::TableViewCellAccessoryType accessoryType,
        ui::TableViewCellSelectionStyle selectionStyle) {
  if (!item) return nullptr;
  const bool pad = isPad();
  const double W = width;
  const bool checkMode = delegate && delegate->checkMode();
  const bool compact = delegate && delegate->simpleList();
  // o shifts the row's contents right by 24 to make room for the check image. p moves a file's
  // second line a further 150 points right on a pad.
  const double o = checkMode ? 24 : 0;
  const double p = pad ? 150 : 0;
  const double H = pad ? 16 : 15;

  // makeCell always adds all nine parts, so the dereference on the next line is reached only with
  // a complete cell.
  if (!cell || !findParts(*cell)) cell = makeCell(delegate, width, identifier, H);
  const Parts v = *findParts(*cell);
  // spItem 0 is handled as a file row and spItem 2 as a folder row. Any other value gets the
  // non-file layout, without the lock mark.
  const bool isFile = item->spItem() == 0;
  const bool isFolder = item->spItem() == 2;

  // The frame and visibility changes up to commitAnimations are animated together. This lets a
  // reused cell slide between check-mode and normal layout.
  ui::View::beginAnimations_context("cell shift", nullptr);
  // The bar shows where playing stopped: none for a file never played.
  const bool hasPosition = isFile && item->currentTime() > 0;
  v.track->setHidden(!hasPosition);
  v.fill->setHidden(!hasPosition);
  // A file with no total time hides its time line. Check mode hides that line for every row a few
  // lines below, after this rule.
  v.info2->setHidden(isFile && item->totalTime() == 0);
  v.lock->setHidden(!(isFolder && item->hasSetPrivate()));
  v.check->setHidden(!checkMode);
  v.detail->setHidden(!checkMode);
  if (checkMode) v.info2->setHidden(true);

  v.check->setImage(ui::Image::imageNamed(delegate && delegate->isRowSelected(index) ? "checked" : "unchecked"));
  v.icon->setBackgroundImage_forState(item->itemImage(), ui::ControlStateNormal);
  // Each reuse sets both titles afresh. The detail button's title is the row index, which the
  // list's rowOfButton parses back.
  v.icon->setTitle_forState(std::to_string(item->itemIndex()), ui::ControlStateDisabled);
  v.name->setText(item->itemName().value_or(""));
  if (isFolder) {
    // For a folder both lines are counts: the files first, then the folders.
    v.info1->setText(countText(item->numberOfFiles(), "TxtFile", "TxtFiles"));
    v.info2->setText(countText(item->numberOfFolders(), "TxtFolder", "TxtFolders"));
  } else {
    const std::string size = item->mediaSize().value_or("");
    // A valid video shows its size followed by width x height, with a wider gap on a pad.
    v.info1->setText(item->videoValid()
                         ? base::stringWithFormat(pad ? "%s                          %dx%d" : "%s       %dx%d",
                                                  size.c_str(), item->width(), item->height())
                         : size);
    v.info2->setText("[" + item->currentLocation() + "/" + item->totalLength() + "]");
  }
  v.detail->setBackgroundImage_forState(ui::Image::imageNamed("detail.png"), ui::ControlStateNormal);
  v.detail->setTitle_forState(std::to_string(index), ui::ControlStateDisabled);

  v.check->setFrame(Rect(5, 12, 24, 24));
  v.icon->setFrame(Rect(o + 5, 0, 48, 48));
  // The name's band is H high; the label is a whole line of its font tall,
  // centred on the band, so underscores and descenders are not cut off.
  const double nameHeight = std::max(H, std::ceil(v.name->font().lineHeight()));
  // For example, with H = 15 and a line height of 17.9, nameHeight is 18 and the top is 10 - 1.5 =
  // 8.5. Compact file rows start at 13 and, on the next line, at x = o + 38 because their layout
  // is narrower.
  const double nameTop = (isFile && compact ? 13 : 10) - (nameHeight - H) / 2;
  v.name->setFrame(Rect(isFile && compact ? o + 38 : o + 58, nameTop, W - 82 - o, nameHeight));
  v.info1->setFrame(Rect(o + 58, 30, W - 58, H));
  v.detail->setFrame(Rect(W - 29, 12, 24, 24));
  // In check mode the detail button takes the lock's place; the lock
  // moves just left of it rather than drawing over it.
  v.lock->setFrame(Rect(checkMode ? W - 57 : W - 29, 12, 24, 24));
  if (isFile) {
    // On a phone outside check mode, x is 208. On a pad in check mode, it is 150 + 24 + 208 = 382.
    const double x = p + o + 208;
    v.info2->setFrame(Rect(x, 30, W - 58, H));
    // Measures the text set a few lines above, so the bar's length follows the "[location/length]"
    // string.
    const Progress bar = progressOf(*item, v.info2->text(), H);
    const double played = bar.m * bar.f;
    // Both views are 1 point high at y = H + 34 and sit end to end. For example, with m = 80 and f
    // = 0.25, the fill is 20 wide at x and the track is 60 wide at x + 20.
    v.fill->setFrame(Rect(x, H + 34, played, 1));
    v.track->setFrame(Rect(x + played, H + 34, bar.m - played, 1));
  } else {
    v.info2->setFrame(Rect(o + 128, 30, W - 58, H));
  }
  ui::View::commitAnimations();

  // Compact rows lose the track only; the played part stays visible.
  if (compact) v.track->setHidden(true);
  // The bar underlines the time text: with the text hidden (check mode, no
  // total time) it would be a stray line.
  if (v.info2->isHidden()) {
    v.track->setHidden(true);
    v.fill->setHidden(true);
  }
  // Set on every call because a reused cell still carries the values of its previous row.
  cell->setAccessoryType(accessoryType);
  cell->setSelectionStyle(selectionStyle);
  return cell;
}
