/*
 * Lets the user pick a color with HSV, RGB and hex text fields, a swatch, a hue-saturation picture
 * with a crosshair, and a brightness strip with a selector. _selectedColor is the one source:
 * setSelectedColor calls setColorValues, which rewrites every field and recomputes _hsvColor from
 * the RGB values. moveSelectors then places both selectors from _hsvColor. Touches reach
 * touchesBegan, touchesMoved and touchesEnded through RootView, and _movingView records which
 * selector is being dragged. Keystrokes are filtered as typed, a field's value is applied when its
 * editing ends, and Cancel and Save only report to _delegate, if one is set.
 */
#include "player/ColorPickerController.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Bundle.h"
#include "platform/base/Format.h"
#include "platform/base/StringUtil.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "player/GradientView.h"

// These conversions forward to HexColor unchanged.
RgbColor ColorPickerController::rgbColorFromColor(const ui::Color& color) { return HexColor::rgbColorFromColor(color); }

std::string ColorPickerController::hexValueFromRgbColor(const RgbColor& rgb) {
  return HexColor::hexValueFromRgbColor(rgb);
}

std::string ColorPickerController::hexValueFromColor(const ui::Color& color) {
  return HexColor::hexValueFromColor(color);
}

ui::Color ColorPickerController::colorFromHexValue(std::string_view hex) { return HexColor::colorFromHexValue(hex); }

bool ColorPickerController::isHexValue(std::string_view text) { return HexColor::isHexValue(text); }

// Blanks at either end are trimmed first, so " A0B1C2\n" passes; exactly six characters from
// _hexadecimalCharacters must remain.
bool ColorPickerController::isValidHexValue(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text.size() == 6 && stringIsValid_forCharacterSet(text, _hexadecimalCharacters);
}

// Empty text passes, since all_of over no characters is true.
bool ColorPickerController::stringIsValid_forCharacterSet(std::string_view text, std::string_view set) {
  // The sets are ASCII, so any byte of a longer character is outside them.
  return std::all_of(text.begin(), text.end(), [&](char c) { return set.find(c) != std::string_view::npos; });
}

// Hue comes from the sector of the largest channel, offset 0, 120 or 240 degrees. For rgb (1, 0.5,
// 0) the hue is lround(0.5 * 60) = 30, the saturation 100 and the brightness 100. For (1, 0, 0.5)
// the hue is lround(-30) = -30, which becomes 330. A grey (max equal to min) gets hue 0.
HsvColor ColorPickerController::hsvColorFromRgbColor(const RgbColor& rgb) {
  const float r = rgb.red, g = rgb.green, b = rgb.blue;
  const float max = std::max({r, g, b}), min = std::min({r, g, b});
  // std::lround rounds half away from zero.
  long hue = 0;
  if (max != min) {
    if (max == r) {
      hue = std::lround((g - b) * 60.0f / (max - min));
      if (hue < 0) hue += 360;
    } else if (max == g) {
      hue = std::lround((b - r) * 60.0f / (max - min) + 120.0f);
    } else {
      hue = std::lround((r - g) * 60.0f / (max - min) + 240.0f);
    }
  }
  HsvColor hsv;
  hsv.hueValue = static_cast<int>(hue);
  // A black color gives max 0; it takes saturation 0 to avoid dividing by zero.
  hsv.saturationValue = max == 0.0f ? 0 : static_cast<int>(std::lround((1.0f - min / max) * 100.0f));
  hsv.brightnessValue = static_cast<int>(std::lround(max * 100.0f));
  // The float fields are built from the rounded integers, so they match the numbers shown in the
  // fields: the hue moves in steps of 1/360, the others in steps of 1/100.
  hsv.hue = static_cast<float>(hsv.hueValue) / 360.0f;
  hsv.saturation = static_cast<float>(hsv.saturationValue) / 100.0f;
  hsv.brightness = static_cast<float>(hsv.brightnessValue) / 100.0f;
  return hsv;
}

HsvColor ColorPickerController::hsvColorFromColor(const ui::Color& color) {
  return hsvColorFromRgbColor(rgbColorFromColor(color));
}

// The root view hands its touches (and those its plain subviews pass up)
// to the picker, in its own coordinates.
class ColorPickerController::RootView : public ui::View {
 public:
  RootView(const ui::Rect& frame, ColorPickerController* picker) : ui::View(frame), picker_(picker) {}
  // Only the first touch of a set is used, with its location taken in the root view's coordinates.
  void touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event*) override {
    if (!touches.empty()) picker_->touchesBegan(touches.front()->locationInView(this));
  }
  void touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event*) override {
    if (!touches.empty()) picker_->touchesMoved(touches.front()->locationInView(this));
  }
  void touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event*) override {
    if (!touches.empty()) picker_->touchesEnded(touches.front()->locationInView(this));
  }
  // A cancelled touch stops the drag without applying a last point.
  void touchesCancelled_withEvent(const ui::TouchSet&, ui::Event*) override { picker_->_movingView = nullptr; }

 private:
  ColorPickerController* picker_;  // owns this view
};

ColorPickerController::ColorPickerController(const ui::Color& color, const std::string& title)
    : ui::ViewController(std::string()), _selectedColor(color) {
  navigationItem()->setTitle(title);
}

std::shared_ptr<ColorPickerController> ColorPickerController::initWithColor_andTitle(const ui::Color& color,
                                                                                     const std::string& title) {
  return std::make_shared<ColorPickerController>(color, title);
}

// The fields are shared objects that can outlive the controller, and each holds this as its
// delegate, so that pointer is cleared.
ColorPickerController::~ColorPickerController() {
  for (auto* f :
       {&_hueField, &_saturationField, &_brightnessField, &_redField, &_greenField, &_blueField, &_hexField}) {
    if (*f) (*f)->setDelegate(nullptr);
  }
}

// Setting a color before loadView stores it; setColorValues returns early until the view exists.
void ColorPickerController::setSelectedColor(const ui::Color& color) {
  _selectedColor = color;
  setColorValues();
}

void ColorPickerController::cancelButtonPressed() {
  if (_delegate) _delegate->colorPickerCancelled(this);
}

void ColorPickerController::saveButtonPressed() {
  if (_delegate) _delegate->colorPickerSaved(this);
}

// Every field, the hex one included, starts out with these settings and with this controller as
// delegate.
std::shared_ptr<ui::TextField> ColorPickerController::makeNumberField(ui::Rect frame) {
  auto field = std::make_shared<ui::TextField>(frame);
  field->setTextAlignment(ui::TextAlignment::Center);
  field->setBorderStyle(ui::TextBorderStyle::Line);
  field->setKeyboardType(2);   // numbers and punctuation
  field->setReturnKeyType(9);  // Done
  field->setAutocorrectionType(1);
  field->setBackgroundColor(ui::Color::whiteColor());
  field->setFont(ui::Font::systemFontOfSize(14));
  field->setDelegate(this);
  return field;
}

void ColorPickerController::loadView() {
  ui::Rect area = ui::Screen::mainScreen().bounds();
  // The layout fills the parent's bounds when there is a parent, otherwise the main screen.
  if (ui::ViewController* parent = parentViewController()) area = parent->view()->bounds();
  const double W = area.width(), H = area.height();

  auto root = std::make_shared<RootView>(ui::Rect(0, 0, W, H), this);
  root->setBackgroundColor(ui::Color::colorWithWhite_alpha(0.9, 1.0));
  root->setAutoresizesSubviews(true);
  root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);

  auto cancel = ui::BarButtonItem::initWithBarButtonSystemItem_action(
      ui::BarButtonSystemItem::Cancel, [this](ui::BarButtonItem*) { cancelButtonPressed(); });
  auto save = ui::BarButtonItem::initWithBarButtonSystemItem_action(
      ui::BarButtonSystemItem::Save, [this](ui::BarButtonItem*) { saveButtonPressed(); });
  navigationItem()->setLeftBarButtonItem(cancel);
  navigationItem()->setRightBarButtonItem(save);

  // Each caption sits 5 points below the top of its row so that its 21-point height is centred on
  // the 31-point fields.
  auto caption = [&](const char* key, double y) {
    auto label = std::make_shared<ui::Label>(ui::Rect(10, y, 35, 21));
    label->setText(base::Bundle::main().localizedString(key));
    label->setFont(ui::Font::systemFontOfSize(ui::Font::systemFontSize()));
    label->setTextAlignment(ui::TextAlignment::Right);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setOpaque(false);
    root->addSubview(label);
  };
  caption("HueSaturationValueLabelText", 15);
  caption("RedGreenBlueLabelText", 51);
  caption("HexadecimalLabelText", 87);

  // The rows start at y 10, 46 and 82, 36 points apart.
  _hueField = makeNumberField({50, 10, 35, 31});
  _saturationField = makeNumberField({90, 10, 35, 31});
  _brightnessField = makeNumberField({130, 10, 35, 31});
  _redField = makeNumberField({50, 46, 35, 31});
  _greenField = makeNumberField({90, 46, 35, 31});
  _blueField = makeNumberField({130, 46, 35, 31});
  _hexField = makeNumberField({50, 82, 75, 31});
  _hexField->setKeyboardType(1);  // ASCII
  _hexField->setAutocapitalizationType(ui::TextAutocapitalizationType::AllCharacters);
  for (auto* f :
       {&_hueField, &_saturationField, &_brightnessField, &_redField, &_greenField, &_blueField, &_hexField}) {
    root->addSubview(*f);
  }

  // The swatch runs from y 10 to 113, the bottom of the hex field (82 + 31), and from x 175 to 10
  // points short of the right edge.
  _colorView = std::make_shared<ui::View>(ui::Rect(175, 10, W - 185, 103));
  _colorView->layer().setCornerRadius(5.0);
  _colorView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  root->addSubview(_colorView);

  // The brightness strip ends 10 points above the bottom; the selector starts at its left edge,
  // where brightness is 1.
  _brightnessView = std::make_shared<GradientView>(ui::Rect(10, H - 47, W - 20, 37));
  _brightnessView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
  _brightnessView->layer().setCornerRadius(6.0);
  _brightnessView->layer().setMasksToBounds(true);
  root->addSubview(_brightnessView);

  _horizontalSelector = std::make_shared<ui::ImageView>(ui::Image::imageNamed("HorizontalSelector.png"));
  _horizontalSelector->setFrame(
      {10, H - 47, _horizontalSelector->frame().width(), _horizontalSelector->frame().height()});
  _horizontalSelector->setAutoresizingMask(ui::ViewAutoresizingFlexibleTopMargin);
  root->addSubview(_horizontalSelector);

  // Spans from y 123 to H - 57, leaving 10 points above the strip at H - 47. Its black background
  // shows through the picture as setColorValues lowers the picture's alpha.
  hueSaturationFrame_ = std::make_shared<ui::View>(ui::Rect(10, 123, W - 20, H - 180));
  hueSaturationFrame_->setBackgroundColor(ui::Color::blackColor());
  hueSaturationFrame_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  hueSaturationFrame_->setAutoresizesSubviews(true);
  hueSaturationFrame_->setClipsToBounds(true);
  hueSaturationFrame_->layer().setCornerRadius(6.0);
  root->addSubview(hueSaturationFrame_);

  _hueSaturationView = std::make_shared<ui::ImageView>(hueSaturationFrame_->bounds());
  _hueSaturationView->setImage(ui::Image::imageNamed("HueSaturationGradient.png"));
  _hueSaturationView->setContentMode(ui::ViewContentMode::ScaleToFill);
  _hueSaturationView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  _hueSaturationView->setOpaque(false);
  hueSaturationFrame_->addSubview(_hueSaturationView);

  _crosshairSelector = std::make_shared<ui::ImageView>(ui::Image::imageNamed("CrosshairSelector.png"));
  // The crosshair is a subview of the picture, so its center is in the picture's coordinates.
  _hueSaturationView->addSubview(_crosshairSelector);

  setView(root);
  setColorValues();
}

void ColorPickerController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  // The selectors are positioned here from laid-out bounds; loadView sets only the values.
  moveSelectors();
}

void ColorPickerController::setColorValues() {
  // Guarded because setSelectedColor may run before loadView has created the views.
  if (!isViewLoaded() || !_colorView) return;
  _colorView->setBackgroundColor(_selectedColor);
  const RgbColor rgb = rgbColorFromColor(_selectedColor);
  _redField->setText(base::stringWithFormat("%i", rgb.redValue));
  _greenField->setText(base::stringWithFormat("%i", rgb.greenValue));
  _blueField->setText(base::stringWithFormat("%i", rgb.blueValue));
  _hexField->setText(hexValueFromRgbColor(rgb));
  _hsvColor = hsvColorFromRgbColor(rgb);
  _hueField->setText(base::stringWithFormat("%i", _hsvColor.hueValue));
  _saturationField->setText(base::stringWithFormat("%i", _hsvColor.saturationValue));
  _brightnessField->setText(base::stringWithFormat("%i", _hsvColor.brightnessValue));
  // The strip shades from the current hue and saturation at full brightness down to black.
  _brightnessView->setColors(
      {ui::Color::colorWithHue_saturation_brightness_alpha(_hsvColor.hue, _hsvColor.saturation, 1.0, 1.0),
       ui::Color::blackColor()});
  // The picture's alpha is the brightness, so it fades to the black frame behind it.
  _hueSaturationView->setAlpha(_hsvColor.brightness);
}

void ColorPickerController::moveSelectors() {
  if (!isViewLoaded() || !_crosshairSelector) return;
  const ui::Rect picture = _hueSaturationView->bounds();
  // Hue runs left to right and saturation from bottom to top. For a 300 by 200 picture, hue 0.5
  // and saturation 0.25 put the crosshair at (150, 150).
  _crosshairSelector->setCenter(
      {picture.width() * _hsvColor.hue, picture.height() * (1.0 - static_cast<double>(_hsvColor.saturation))});
  const ui::Rect strip = _brightnessView->frame();
  // Brightness 1 is the strip's left end and 0 its right end, at the strip's vertical middle.
  _horizontalSelector->setCenter(
      {strip.x() + strip.width() * (1.0 - static_cast<double>(_hsvColor.brightness)), strip.y() + strip.height() / 2});
}

// Converts a point from the root view's coordinates to those of view.
ui::Point ColorPickerController::pointIn(const ui::View& view, ui::Point inRoot) const {
  auto root = const_cast<ColorPickerController*>(this)->view();
  return view.convertPoint_fromView(inRoot, root.get());
}

void ColorPickerController::selectHsv(double hue, double saturation, double brightness) {
  setSelectedColor(ui::Color::colorWithHue_saturation_brightness_alpha(hue, saturation, brightness, 1.0));
}

void ColorPickerController::evaluateTouchForHueSaturation(ui::Point inRoot) {
  const ui::Point p = pointIn(*_hueSaturationView, inRoot);
  const ui::Rect b = _hueSaturationView->bounds();
  if (b.width() <= 0 || b.height() <= 0) return;
  // Both values are clamped, so a drag outside the picture stops at its edges. A touch at y = 0
  // gives saturation 1; after zero saturation the grey has hue 0, so the crosshair goes to the
  // left edge.
  const double hue = std::clamp(p.x / b.width(), 0.0, 1.0);
  const double saturation = std::clamp((b.height() - p.y) / b.height(), 0.0, 1.0);
  selectHsv(hue, saturation, _hsvColor.brightness);
}

void ColorPickerController::evaluateTouchForBrightness(ui::Point inRoot) {
  const ui::Point p = pointIn(*_brightnessView, inRoot);
  const double w = _brightnessView->bounds().width();
  if (w <= 0) return;
  // The reverse of moveSelectors: on a 300-wide strip, x = 75 gives brightness (300 - 75) / 300 =
  // 0.75.
  selectHsv(_hsvColor.hue, _hsvColor.saturation, std::clamp((w - p.x) / w, 0.0, 1.0));
}

void ColorPickerController::touchesBegan(ui::Point inRoot) {
  if (!isViewLoaded() || !_hueSaturationView) return;
  // While a field is being edited, a touch only ends that editing (when it falls outside the
  // field) and never moves a selector.
  if (_entryField) {
    // A touch away from the field being edited ends its editing.
    if (!_entryField->frame().contains(inRoot)) _entryField->resignFirstResponder();
    return;
  }
  // The hue-saturation area is checked first; a touch that falls in neither area starts no drag.
  if (hueSaturationFrame_->frame().contains(inRoot)) {
    _movingView = _crosshairSelector.get();
    evaluateTouchForHueSaturation(inRoot);
    moveSelectors();
  } else if (_brightnessView->frame().contains(inRoot)) {
    _movingView = _horizontalSelector.get();
    evaluateTouchForBrightness(inRoot);
    moveSelectors();
  }
}

void ColorPickerController::touchesMoved(ui::Point inRoot) {
  // The non-null check keeps the nullptr of an idle drag from matching a selector that is not
  // loaded.
  if (_movingView == _crosshairSelector.get() && _movingView) {
    evaluateTouchForHueSaturation(inRoot);
    moveSelectors();
  } else if (_movingView == _horizontalSelector.get() && _movingView) {
    evaluateTouchForBrightness(inRoot);
    moveSelectors();
  }
}

void ColorPickerController::touchesEnded(ui::Point inRoot) {
  // The point where the finger lifts is applied before the drag ends.
  touchesMoved(inRoot);
  _movingView = nullptr;
}

void ColorPickerController::textFieldDidBeginEditing(ui::TextField* field) { _entryField = field; }

// Red, green and blue fall to the default of 255; the hex field never asks.
int ColorPickerController::maximumFor(const ui::TextField* field) const {
  if (field == _hueField.get()) return 360;
  if (field == _saturationField.get() || field == _brightnessField.get()) return 100;
  return 255;
}

bool ColorPickerController::textField_shouldChangeCharactersInRange_replacementString(ui::TextField* field,
                                                                                      ui::TextRange range,
                                                                                      const std::string& replacement) {
  // The text as it would be after the change (the fields hold ASCII only).
  std::string text = field->text();
  const size_t from = std::min(range.location, text.size());
  // Location and length are clamped to the current text. For example, "25" with "6" inserted at 2
  // gives "256", which the red field refuses (over 255) and the hue field takes (360 or below).
  text.replace(from, std::min(range.length, text.size() - from), replacement);
  if (field == _hexField.get()) {
    return text.size() <= 6 && stringIsValid_forCharacterSet(text, _hexadecimalCharacters);
  }
  // Three digits are enough for every maximum; text made empty by a deletion is still allowed.
  if (text.size() > 3 || !stringIsValid_forCharacterSet(text, _decimalCharacters)) return false;
  return base::str::intValue(text) <= maximumFor(field);
}

bool ColorPickerController::textFieldShouldReturn(ui::TextField* field) {
  field->resignFirstResponder();
  // Returning false declines the field's default return behaviour; the value is applied in
  // textFieldDidEndEditing.
  return false;
}

void ColorPickerController::textFieldDidEndEditing(ui::TextField* field) {
  const std::string& text = field->text();
  auto number = [](const ui::TextField& f) { return static_cast<double>(base::str::intValue(f.text())); };
  // An empty field gets back the value of the selected color.
  if (text.empty()) {
    setColorValues();
  } else if (field == _hexField.get()) {
    // Hex that is invalid or not six long is replaced by the selected color's hex.
    if (isValidHexValue(text)) {
      setSelectedColor(colorFromHexValue(text));
      moveSelectors();
    } else {
      setColorValues();
    }
  } else if (field == _redField.get() || field == _greenField.get() || field == _blueField.get()) {
    // All three RGB fields are read together, so editing one keeps the other two as shown.
    setSelectedColor(ui::Color::colorWithRed_green_blue_alpha(number(*_redField) / 255.0, number(*_greenField) / 255.0,
                                                              number(*_blueField) / 255.0, 1.0));
    moveSelectors();
  } else {
    // Each field is divided by its maximum from maximumFor, giving values from 0 to 1.
    selectHsv(number(*_hueField) / 360.0, number(*_saturationField) / 100.0, number(*_brightnessField) / 100.0);
    moveSelectors();
  }
  // Cleared so that later touches can move the selectors again.
  _entryField = nullptr;
}
