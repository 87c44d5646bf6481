/*
 * Declares the style screen controller and its slider conversions. Settings are plain ints and
 * colours held in members, filled from DataHelper in viewDidLoad. The controller is the delegate
 * of its own colour picker and a SubtitleStyleScreen that a parent attaches itself to through
 * setParentController.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewController.h"
#include "player/ColorPickerController.h"
#include "app/SubtitleControllerProtocal.h"
#include "app/SubtitleStyleScreen.h"
#include "player/SubtitleLabel.h"

// The subtitle style screen: four sliders (text size, distance from the
// bottom, shadow radius, outline width) and three colour swatches (text,
// shadow, outline) edit the subtitle settings, each change stored at once;
// a preview shows sample text in the current style. The view comes from
// the layout "SubtitleController". Main thread only.
class SubtitleController : public ui::ViewController, public ColorPickerDelegate, public SubtitleStyleScreen {
 public:
  // Three lines of every letter and digit, separated by "\r\n" like the lines of cue text.
  static constexpr const char* kPreviewText = "abcdefghijklmnopqrstuvwxyz\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n0123456789";

  SubtitleController();
  ~SubtitleController() override;

  // Null until a parent sets itself; not owned, so the parent must outlive or clear it.
  SubtitleControllerProtocal* parentController() const { return parentController_; }
  // Not owned.
  void setParentController(SubtitleControllerProtocal* parent) override { parentController_ = parent; }

  void btnBackClick(ui::Control* sender);
  void btnFontColorClick(ui::Control* sender);
  void btnShadowColorClick(ui::Control* sender);
  void btnBorderColorClick(ui::Control* sender);
  void showColorPicker();
  void colorPickerSaved(ColorPickerController* picker) override;
  void colorPickerCancelled(ColorPickerController* picker) override;
  void sliderValueChanged(ui::Control* slider);
  void updateSliderStyle(ui::Slider& slider);
  void updateColorBlockStyle(ui::Button& button);
  void updateContentLabel();
  // Each slider's setting beside it, in points ("18 pt").
  void updateValueLabels();
  // Kept for callers of the old interface; it does nothing.
  void setContentStyle_withText(const void*, const void*) {}

  // The setting from a slider position and the position from a setting
  // (the positions clamped to the slider's ends).
  static int fontSizeFromValue(float v) { return static_cast<int>(v * 30.0f + 10.0f); }
  // Position 0 gives -40 and 1 gives 300; 0.5 gives 130. A negative offset puts the preview's
  // bottom below the view's bottom. The cast truncates toward zero, so 0.1 gives -6.
  static int fontOffsetFromValue(float v) { return static_cast<int>(v * 340.0f - 40.0f); }
  // Shadow radius and outline width share 0..10: position 0.55 gives 5.
  static int tenthsFromValue(float v) { return static_cast<int>(v * 10.0f); }
  // Defined with clamping, so any stored setting maps to a valid slider position.
  static float valueFromFontSize(int size);
  static float valueFromFontOffset(int offset);
  static float valueFromTenths(int value);

  const ui::Color& fontColor() const { return fontColor_; }
  // These setters change only the member: nothing is stored or redrawn.
  void setFontColor(const ui::Color& c) { fontColor_ = c; }
  const ui::Color& shadowColor() const { return shadowColor_; }
  void setShadowColor(const ui::Color& c) { shadowColor_ = c; }
  const ui::Color& borderColor() const { return borderColor_; }
  void setBorderColor(const ui::Color& c) { borderColor_ = c; }
  // 0 text, 1 shadow, 2 outline: the swatch last pressed.
  int mode() const { return mode_; }
  int fontSize() const { return fontSize_; }
  int fontOffset() const { return fontOffset_; }
  int shadowRadius() const { return shadowRadius_; }
  int borderSize() const { return borderSize_; }
  // Null until viewDidLoad.
  const std::shared_ptr<ColorPickerController>& colorPickerController() const { return colorPickerController_; }

  // These outlets are null until the view is loaded, and also when the layout lacks the object.
  const std::shared_ptr<ui::Slider>& slSize() const { return slSize_; }
  const std::shared_ptr<ui::Slider>& slPosition() const { return slPosition_; }
  const std::shared_ptr<ui::Slider>& slShadow() const { return slShadow_; }
  const std::shared_ptr<ui::Slider>& slBorder() const { return slBorder_; }
  const std::shared_ptr<ui::Label>& lbSizeValue() const { return lbSizeValue_; }
  const std::shared_ptr<ui::Label>& lbPositionValue() const { return lbPositionValue_; }
  const std::shared_ptr<ui::Label>& lbShadowValue() const { return lbShadowValue_; }
  const std::shared_ptr<ui::Label>& lbBorderValue() const { return lbBorderValue_; }
  const std::shared_ptr<ui::Button>& btnFontColor() const { return btnFontColor_; }
  const std::shared_ptr<ui::Button>& btnShadowColor() const { return btnShadowColor_; }
  const std::shared_ptr<ui::Button>& btnBorderColor() const { return btnBorderColor_; }
  const std::shared_ptr<SubtitleLabel>& lbContent() const { return lbContent_; }
  const std::shared_ptr<ui::NavigationItem>& navItem() const { return navItem_; }
  // Null until viewDidLoad builds it.
  const std::shared_ptr<ui::BarButtonItem>& btnReturn() const { return btnReturn_; }

  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
  // Every orientation is allowed.
  bool shouldAutorotate() override { return true; }

 private:
  std::shared_ptr<ui::NavigationItem> navItem_;
  std::shared_ptr<ui::BarButtonItem> btnReturn_;
  std::shared_ptr<ui::NavigationBar> customNavBar_;
  std::shared_ptr<ui::ImageView> viewBg_;
  std::shared_ptr<ui::Label> lbSize_, lbPosition_, lbShadow_, lbBorder_;
  std::shared_ptr<ui::Slider> slSize_, slPosition_, slShadow_, slBorder_;
  std::shared_ptr<ui::Label> lbSizeValue_, lbPositionValue_, lbShadowValue_, lbBorderValue_;
  std::shared_ptr<ui::Button> btnFontColor_, btnShadowColor_, btnBorderColor_;
  std::shared_ptr<SubtitleLabel> lbContent_;
  // Zero until viewDidLoad reads the stored settings.
  int fontSize_ = 0, fontOffset_ = 0, shadowRadius_ = 0, borderSize_ = 0;
  std::shared_ptr<ColorPickerController> colorPickerController_;
  ui::Color fontColor_, shadowColor_, borderColor_;
  int mode_ = 0;
  SubtitleControllerProtocal* parentController_ = nullptr;  // not owned
};
