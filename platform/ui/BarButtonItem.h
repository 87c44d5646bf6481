#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class Image;

enum class BarButtonSystemItem { None = -1, Done = 0, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace };
enum class BarButtonItemStyle { Plain = 0, Bordered, Done };

// An entry of a navigation bar or a toolbar: a custom view, a picture, a
// title or one of the system kinds (flexible and fixed spaces, Cancel,
// Save, ...). The bar that shows the item asks it for its view; a tap on
// that view sends the item's action with the item.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  using Action = std::function<void(BarButtonItem* sender)>;

  BarButtonItem() = default;
  virtual ~BarButtonItem() = default;
  BarButtonItem(const BarButtonItem&) = delete;
  BarButtonItem& operator=(const BarButtonItem&) = delete;

  static std::shared_ptr<BarButtonItem> initWithCustomView(std::shared_ptr<View> view);
  static std::shared_ptr<BarButtonItem> initWithBarButtonSystemItem_action(BarButtonSystemItem item, Action action);
  static std::shared_ptr<BarButtonItem> initWithTitle_style_action(const std::string& title, BarButtonItemStyle style,
                                                                   Action action);
  static std::shared_ptr<BarButtonItem> initWithImage_style_action(std::shared_ptr<Image> image,
                                                                   BarButtonItemStyle style, Action action);

  BarButtonSystemItem systemItem() const { return systemItem_; }
  bool isSpace() const {
    return systemItem_ == BarButtonSystemItem::FlexibleSpace || systemItem_ == BarButtonSystemItem::FixedSpace;
  }
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle style) { style_ = style; }
  // Width of a fixed space or a titled item; 0 means "as its content needs".
  double width() const { return width_; }
  void setWidth(double width) { width_ = width; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> view);
  void setAction(Action action) { action_ = std::move(action); }
  // Sends the action (does nothing while disabled).
  void sendAction();

  // The view a bar shows for the item: the custom view, else a button made
  // on first use; none for a space.
  std::shared_ptr<View> barView();

 private:
  void refreshButton();

  BarButtonSystemItem systemItem_ = BarButtonSystemItem::None;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  std::string title_;
  std::shared_ptr<Image> image_;
  double width_ = 0;
  bool enabled_ = true;
  int tag_ = 0;
  std::shared_ptr<View> customView_;
  std::shared_ptr<View> button_;
  Action action_;
};

}  // namespace ui
