#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/HexColor.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

class ColorPickerController;
class GradientView;

// Hue in whole degrees 0-359, saturation and brightness in whole per cent;
// the floats are the same values as fractions (hueValue / 360, ...).
struct HsvColor {
  int hueValue = 0;
  int saturationValue = 0;
  int brightnessValue = 0;
  float hue = 0;
  float saturation = 0;
  float brightness = 0;
};

// Told when the user leaves the picker; the delegate dismisses it.
class ColorPickerDelegate {
 public:
  virtual ~ColorPickerDelegate() = default;
  virtual void colorPickerSaved(ColorPickerController* picker) = 0;
  virtual void colorPickerCancelled(ColorPickerController* picker) = 0;
};

// A modal screen for choosing one opaque colour: a hue-saturation field
// with a crosshair, a brightness strip with a marker, and seven fields
// (hue, saturation, brightness, red, green, blue, hexadecimal) that always
// show the current colour and take typed values, checked keystroke by
// keystroke. Cancel and Save (navigation items) report to the delegate.
//
// Its class operations convert colours to and from the six-digit
// hexadecimal text, red first, that the picker shows and the settings
// store keeps. Main thread only.
class ColorPickerController : public ui::ViewController, public ui::TextFieldDelegate {
 public:
  ColorPickerController(const ui::Color& color, const std::string& title);
  static std::shared_ptr<ColorPickerController> initWithColor_andTitle(const ui::Color& color,
                                                                       const std::string& title);
  ~ColorPickerController() override;

  // HexColor's conversions (see there), as the picker's class operations.
  static RgbColor rgbColorFromColor(const ui::Color& color);
  static std::string hexValueFromRgbColor(const RgbColor& rgb);
  static std::string hexValueFromColor(const ui::Color& color);
  static ui::Color colorFromHexValue(std::string_view hex);
  static bool isHexValue(std::string_view text);
  // After trimming blanks and line ends: six digits of
  // "0123456789ABCDEF" (upper case only).
  static bool isValidHexValue(std::string_view text);
  // Every UTF-16 unit of text is one of `set` (ASCII); true for "".
  static bool stringIsValid_forCharacterSet(std::string_view text, std::string_view set);
  static HsvColor hsvColorFromRgbColor(const RgbColor& rgb);
  static HsvColor hsvColorFromColor(const ui::Color& color);

  const ui::Color& selectedColor() const { return _selectedColor; }
  // Shows the colour in every field and moves nothing else.
  void setSelectedColor(const ui::Color& color);
  ColorPickerDelegate* delegate() const { return _delegate; }
  void setDelegate(ColorPickerDelegate* delegate) { _delegate = delegate; }
  const HsvColor& hsvColor() const { return _hsvColor; }

  void cancelButtonPressed();
  void saveButtonPressed();
  void setColorValues();
  void moveSelectors();
  // Touch points in the root view.
  void evaluateTouchForHueSaturation(ui::Point inRoot);
  void evaluateTouchForBrightness(ui::Point inRoot);
  void touchesBegan(ui::Point inRoot);
  void touchesMoved(ui::Point inRoot);
  void touchesEnded(ui::Point inRoot);

  void loadView() override;
  void viewDidAppear(bool animated) override;
  void willAnimateRotationToInterfaceOrientation_duration(ui::InterfaceOrientation, double) override {
    moveSelectors();
  }
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
  bool shouldAutorotate() override { return true; }

  void textFieldDidBeginEditing(ui::TextField* field) override;
  bool textField_shouldChangeCharactersInRange_replacementString(ui::TextField* field, ui::TextRange range,
                                                                 const std::string& replacement) override;
  bool textFieldShouldReturn(ui::TextField* field) override;
  void textFieldDidEndEditing(ui::TextField* field) override;

  // The parts of the screen, for drawing checks and tests; null before the
  // view is built.
  ui::View* colorView() const { return _colorView.get(); }
  ui::View* hueSaturationFrame() const { return hueSaturationFrame_.get(); }
  ui::ImageView* hueSaturationView() const { return _hueSaturationView.get(); }
  GradientView* brightnessView() const { return _brightnessView.get(); }
  ui::ImageView* horizontalSelector() const { return _horizontalSelector.get(); }
  ui::ImageView* crosshairSelector() const { return _crosshairSelector.get(); }
  ui::TextField* hueField() const { return _hueField.get(); }
  ui::TextField* saturationField() const { return _saturationField.get(); }
  ui::TextField* brightnessField() const { return _brightnessField.get(); }
  ui::TextField* redField() const { return _redField.get(); }
  ui::TextField* greenField() const { return _greenField.get(); }
  ui::TextField* blueField() const { return _blueField.get(); }
  ui::TextField* hexField() const { return _hexField.get(); }

 private:
  class RootView;
  std::shared_ptr<ui::TextField> makeNumberField(ui::Rect frame);
  // The colour of hue, saturation and brightness fractions, opaque.
  void selectHsv(double hue, double saturation, double brightness);
  // Converts a point in the root view to `view`'s space.
  ui::Point pointIn(const ui::View& view, ui::Point inRoot) const;
  int maximumFor(const ui::TextField* field) const;

  ui::Color _selectedColor;
  std::shared_ptr<ui::View> _colorView;
  std::shared_ptr<ui::View> hueSaturationFrame_;
  std::shared_ptr<ui::ImageView> _hueSaturationView;
  std::shared_ptr<GradientView> _brightnessView;
  std::shared_ptr<ui::ImageView> _horizontalSelector;
  std::shared_ptr<ui::ImageView> _crosshairSelector;
  std::shared_ptr<ui::TextField> _hueField, _saturationField, _brightnessField;
  std::shared_ptr<ui::TextField> _redField, _greenField, _blueField, _hexField;
  HsvColor _hsvColor;
  ColorPickerDelegate* _delegate = nullptr;  // not owned
  ui::TextField* _entryField = nullptr;
  ui::ImageView* _movingView = nullptr;
  static constexpr std::string_view _hexadecimalCharacters = "0123456789ABCDEF";
  static constexpr std::string_view _decimalCharacters = "0123456789";
};
