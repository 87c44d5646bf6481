#pragma once

#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int numberOfComponentsInPickerView(PickerView* picker) = 0;
  virtual int pickerView_numberOfRowsInComponent(PickerView* picker, int component) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::string pickerView_titleForRow_forComponent(PickerView*, int, int) { return {}; }
  virtual void pickerView_didSelectRow_inComponent(PickerView*, int, int) {}
};

// Spinning wheels of rows, one per component; the row under the middle
// band is the selected one. Dragging a wheel turns it and, on release, it
// settles on the nearest row and tells the delegate; tapping a row above
// or below the band selects it the same way. Only the rows in view are
// drawn.
class PickerView : public View {
 public:
  static constexpr double kRowHeight = 40;

  explicit PickerView(const Rect& frame = {});

  PickerViewDataSource* dataSource() const { return dataSource_; }
  void setDataSource(PickerViewDataSource* dataSource);
  PickerViewDelegate* delegate() const { return delegate_; }
  void setDelegate(PickerViewDelegate* delegate);
  bool showsSelectionIndicator() const { return showsIndicator_; }
  void setShowsSelectionIndicator(bool shows);

  int numberOfComponents();
  int numberOfRowsInComponent(int component);
  void reloadAllComponents();
  void reloadComponent(int component);
  // -1 when the component has no rows.
  int selectedRowInComponent(int component);
  void selectRow_inComponent_animated(int row, int component, bool animated);

  // Where a row of a component is drawn now, in the picker's coordinates.
  Rect rectForRow_inComponent(int row, int component);

  void drawRect(const Rect& rect) override;
  void touchesBegan_withEvent(const TouchSet& touches, Event* event) override;
  void touchesMoved_withEvent(const TouchSet& touches, Event* event) override;
  void touchesEnded_withEvent(const TouchSet& touches, Event* event) override;
  void touchesCancelled_withEvent(const TouchSet& touches, Event* event) override;
  bool scrollWheel(double dx, double dy) override;

 private:
  struct Wheel {
    int rows = 0;
    int selected = 0;
    double offset = 0;                // scroll position in points; row r is centred at r * kRowHeight
    std::vector<std::string> titles;  // asked for when drawn, kept until reloaded
    std::vector<bool> known;
  };
  void ensureLoaded();
  void loadWheel(int component);
  Rect componentRect(int component) const;
  int componentAt(double x) const;
  const std::string& titleFor(int component, int row);
  void settle(int component, int row, bool notify);

  PickerViewDataSource* dataSource_ = nullptr;
  PickerViewDelegate* delegate_ = nullptr;
  bool showsIndicator_ = false;
  bool loaded_ = false;
  std::vector<Wheel> wheels_;

  int touchedComponent_ = -1;
  double touchStartY_ = 0;
  double offsetAtStart_ = 0;
  bool dragged_ = false;
};

}  // namespace ui
