#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/TestDriver.h"

namespace ui {

class ActionSheet;
class AlertView;
class NavigationController;
class PickerView;
class TableView;
class ViewController;

// The test driver's controller-level moves: present, push and pop
// screens; answer the alert or action sheet on screen by button index;
// pick picker rows; tap, swipe-delete and read table rows. Every answer
// goes through real taps and drags, so a covered or hidden control is not
// reached.
class ControllerDriver {
 public:
  explicit ControllerDriver(TestDriver& driver) : driver_(driver) {}

  TestDriver& driver() const { return driver_; }

  // Makes the controller the window's root and its view the window's content.
  void showRoot(std::shared_ptr<ViewController> controller);
  void present(ViewController& presenter, std::shared_ptr<ViewController> controller);
  void push(NavigationController& nav, std::shared_ptr<ViewController> controller);
  // Taps the navigation bar's Back button; answers whether it was there.
  bool tapBack(NavigationController& nav);

  // Taps button `index` of the alert or sheet on screen; false when none
  // shows or the button cannot be reached.
  bool answerAlert(int index);
  bool answerActionSheet(int index);

  // Drags the component's wheel until `row` sits in the middle band.
  bool pickRow(PickerView& picker, int row, int component = 0);

  // Scrolls the row into view and taps it.
  bool tapRow(TableView& table, IndexPath indexPath);
  // Swipes the row leftwards and taps its Delete button.
  bool swipeDelete(TableView& table, IndexPath indexPath);
  // Every row in view, top to bottom, as the texts of the shown labels in
  // its content view joined by " | ".
  std::vector<std::string> visibleRowTexts(TableView& table);

 private:
  TestDriver& driver_;
};

}  // namespace ui
