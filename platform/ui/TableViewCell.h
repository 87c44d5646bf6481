#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ui {

class Button;
class TableView;

enum class TableViewCellStyle { Default = 0, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None = 0, Blue, Gray };

// One row of a table. Its own views go into contentView; the default
// styles also offer a text label, a detail label and an image view, made
// on first use. A cell is reused for other rows once scrolled away: the
// table calls prepareForReuse before handing it out again.
class TableViewCell : public View {
 public:
  static constexpr double kDefaultHeight = 44;

  TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
  static std::shared_ptr<TableViewCell> initWithStyle_reuseIdentifier(TableViewCellStyle style,
                                                                      const std::string& reuseIdentifier);
  static std::shared_ptr<TableViewCell> initWithFrame_reuseIdentifier(const Rect& frame,
                                                                      const std::string& reuseIdentifier);

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  TableViewCellStyle style() const { return style_; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  Label* textLabel();
  // None for the default style.
  Label* detailTextLabel();
  ImageView* imageView();

  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type);
  const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> view);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle style);
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);

  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { setSelected_animated(selected, false); }
  virtual void setSelected_animated(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { setHighlighted_animated(highlighted, false); }
  virtual void setHighlighted_animated(bool highlighted, bool animated);

  virtual void prepareForReuse();

  // The red Delete button of swipe-to-delete; `onDelete` runs when tapped.
  void showDeleteConfirmation(std::function<void()> onDelete);
  void hideDeleteConfirmation();
  Button* deleteConfirmationButton() const;

  // The line under the row, kept by the table.
  void setSeparator(bool shown, const Color& color, double inset);

  void layoutSubviews() override;
  void drawRect(const Rect& rect) override;

 private:
  void refreshSelectionLook();

  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_, detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  std::shared_ptr<View> accessoryView_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
  std::shared_ptr<View> backgroundView_, selectedBackgroundView_, defaultSelectedBackground_;
  std::shared_ptr<View> separator_;
  std::shared_ptr<Button> deleteButton_;
  bool selected_ = false;
  bool highlighted_ = false;
  double separatorInset_ = 0;
};

}  // namespace ui
