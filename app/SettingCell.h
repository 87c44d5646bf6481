#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Button;
}

// A row of the settings lists: the default cell whose text stops short of
// the control set at its right (an on/off button, the step slider), so a
// long label is cut rather than drawn under the control.
class SettingCell : public ui::TableViewCell {
 public:
  explicit SettingCell(const std::string& reuseIdentifier);

  // The leftmost view of the controls placed in the content view; the text
  // ends before it.
  void setTrailingControl(ui::View* control) { trailingControl_ = control; }

  void layoutSubviews() override;

  // An on/off button shows its state, kept in its tag (1 on, 0 off):
  // "son.png" or "soff.png".
  static void showSwitchState(ui::Button& button);
  static void setSwitchState(ui::Button& button, bool on);

 private:
  ui::View* trailingControl_ = nullptr;  // a subview of the content view
};
