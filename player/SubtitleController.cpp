/*
 * Runs the subtitle style screen. viewDidLoad reads every stored setting through DataHelper into
 * the members and puts them on the sliders, swatches and value labels. It also builds the one
 * colour picker that all three swatches share. Each slider move or saved colour updates its
 * member, stores it through DataHelper at once and redraws the preview. mode_ is set by the swatch
 * that opened the picker and tells colorPickerSaved which colour to replace; the back button only
 * notifies the parent.
 */
#include "player/SubtitleController.h"

#include <algorithm>

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "app/BackBarButton.h"
#include "app/DataHelper.h"
#include "app/TiledImageView.h"
#include "platform/base/Bundle.h"
#include "platform/base/Format.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StringDrawing.h"

namespace {

std::string localized(const char* key) { return base::Bundle::main().localizedString(key); }

// Keeps a slider position inside the 0..1 range that updateSliderStyle gives every slider.
float position(double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); }

}  // namespace

SubtitleController::SubtitleController() : ui::ViewController("SubtitleController") {
  // Registered in the constructor, before the view is loaded, so the layout can create these
  // classes by name.
  SubtitleLabel::registerLayoutClass();
  // The background picture is a tile, repeated as behind every screen.
  TiledImageView::registerLayoutClass();
  // Each outlet fills the member with the layout object of that name. A member stays null when the
  // layout has no such object, which is why every use below checks it.
  outlet("navItem", navItem_);
  outlet("customNavBar", customNavBar_);
  outlet("viewBg", viewBg_);
  outlet("lbSize", lbSize_);
  outlet("lbPosition", lbPosition_);
  outlet("lbShadow", lbShadow_);
  outlet("lbBorder", lbBorder_);
  outlet("slSize", slSize_);
  outlet("slPosition", slPosition_);
  outlet("slShadow", slShadow_);
  outlet("slBorder", slBorder_);
  outlet("lbSizeValue", lbSizeValue_);
  outlet("lbPositionValue", lbPositionValue_);
  outlet("lbShadowValue", lbShadowValue_);
  outlet("lbBorderValue", lbBorderValue_);
  outlet("btnFontColor", btnFontColor_);
  outlet("btnShadowColor", btnShadowColor_);
  outlet("btnBorderColor", btnBorderColor_);
  outlet("lbContent", lbContent_);
  // The action names match the selectors the layout's buttons send.
  action("btnFontColorClick:", [this](ui::Control* s, ui::Event*) { btnFontColorClick(s); });
  action("btnShadowColorClick:", [this](ui::Control* s, ui::Event*) { btnShadowColorClick(s); });
  action("btnBorderColorClick:", [this](ui::Control* s, ui::Event*) { btnBorderColorClick(s); });
}

SubtitleController::~SubtitleController() {
  // The picker is shared and can outlive this controller, so its delegate pointer is cleared to
  // stop calls into a destroyed object.
  if (colorPickerController_) colorPickerController_->setDelegate(nullptr);
}

// The inverses of the header's mappings. Size 10..40 maps to 0..1, so 18 gives 8/30 ≈ 0.27. Offset
// -40..300 maps to 0..1, so 60 gives 100/340 ≈ 0.29. Tenths 0..10 map to 0..1. Out-of-range
// settings land on a slider end.
float SubtitleController::valueFromFontSize(int size) { return position((size - 10) / 30.0); }
float SubtitleController::valueFromFontOffset(int offset) { return position((offset + 40) / 340.0); }
float SubtitleController::valueFromTenths(int value) { return position(value / 10.0); }

void SubtitleController::viewDidLoad() {
  if (navItem_) navItem_->setTitle(localized("TxtSubtitleSet"));
  const std::pair<std::shared_ptr<ui::Label>*, const char*> captions[] = {
      {&lbSize_, "TxtSize"}, {&lbPosition_, "TxtPosition"}, {&lbShadow_, "TxtShadow"}, {&lbBorder_, "TxtBorder"}};
  for (auto& [label, key] : captions) {
    if (*label) (*label)->setText(localized(key));
  }
  if (viewBg_) {
    // Without a current AppHub the background view keeps whatever image the layout gave it.
    if (AppHub* hub = AppConfig::getCurrentInstance()) viewBg_->setImage(hub->appBg());
  }

  fontColor_ = DataHelper::getFontColor();
  shadowColor_ = DataHelper::getShadowColor();
  borderColor_ = DataHelper::getBorderColor();
  if (btnFontColor_) btnFontColor_->setBackgroundColor(fontColor_);
  if (btnShadowColor_) btnShadowColor_->setBackgroundColor(shadowColor_);
  if (btnBorderColor_) btnBorderColor_->setBackgroundColor(borderColor_);
  fontSize_ = DataHelper::getFontSize();
  fontOffset_ = DataHelper::getFontOffset();
  shadowRadius_ = DataHelper::getShadowRadius();
  borderSize_ = DataHelper::getBorderSize();

  // updateSliderStyle sets the 0..1 range and the change handler, so it runs before the setValue
  // calls below.
  for (auto* slider : {&slSize_, &slPosition_, &slShadow_, &slBorder_}) {
    if (*slider) updateSliderStyle(**slider);
  }
  for (auto* button : {&btnFontColor_, &btnShadowColor_, &btnBorderColor_}) {
    if (*button) updateColorBlockStyle(**button);
  }
  // Runs inside viewDidLoad, where the view counts as loaded, so the preview is drawn with the
  // settings just read.
  updateContentLabel();
  if (slSize_) slSize_->setValue(valueFromFontSize(fontSize_));
  if (slPosition_) slPosition_->setValue(valueFromFontOffset(fontOffset_));
  if (slShadow_) slShadow_->setValue(valueFromTenths(shadowRadius_));
  if (slBorder_) slBorder_->setValue(valueFromTenths(borderSize_));
  updateValueLabels();

  // Created once per load and always starting on red rather than on the colour of the swatch being
  // edited.
  colorPickerController_ = ColorPickerController::initWithColor_andTitle(ui::Color::redColor(), "Color Picker");
  colorPickerController_->setDelegate(this);

  btnReturn_ = makeBackBarButton(85, [this](ui::Control* s) { btnBackClick(s); });
  if (navItem_) navItem_->setLeftBarButtonItem(btnReturn_);
}

void SubtitleController::btnBackClick(ui::Control*) {
  // The parent is not owned and may be unset; then the button does nothing.
  if (parentController_) parentController_->subtitleSet();
}

void SubtitleController::btnFontColorClick(ui::Control*) {
  // 0, 1 and 2 stand for the text, shadow and outline colour; colorPickerSaved reads the value.
  mode_ = 0;
  showColorPicker();
}

void SubtitleController::btnShadowColorClick(ui::Control*) {
  mode_ = 1;
  showColorPicker();
}

void SubtitleController::btnBorderColorClick(ui::Control*) {
  mode_ = 2;
  showColorPicker();
}

void SubtitleController::showColorPicker() {
  // Null until viewDidLoad has run.
  if (!colorPickerController_) return;
  // A new navigation controller wraps the same picker on every press.
  auto nav = ui::NavigationController::initWithRootViewController(colorPickerController_);
  nav->navigationBar()->setBarStyle(ui::BarStyle::Black);
  presentModalViewController_animated(nav, true);
}

void SubtitleController::colorPickerSaved(ColorPickerController* picker) {
  const ui::Color chosen = picker->selectedColor();
  // A mode outside 0..2 changes nothing, but the picker is still dismissed and the preview
  // redrawn.
  switch (mode_) {
    case 0:
      fontColor_ = chosen;
      if (btnFontColor_) btnFontColor_->setBackgroundColor(chosen);
      DataHelper::setFontColor(chosen);
      break;
    case 1:
      shadowColor_ = chosen;
      if (btnShadowColor_) btnShadowColor_->setBackgroundColor(chosen);
      DataHelper::setShadowColor(chosen);
      break;
    case 2:
      borderColor_ = chosen;
      if (btnBorderColor_) btnBorderColor_->setBackgroundColor(chosen);
      DataHelper::setBorderColor(chosen);
      break;
    default:
      break;
  }
  dismissModalViewControllerAnimated(true);
  updateContentLabel();
}

void SubtitleController::colorPickerCancelled(ColorPickerController*) { dismissModalViewControllerAnimated(true); }

void SubtitleController::sliderValueChanged(ui::Control* sender) {
  // Any sender that is not a slider is ignored.
  auto* slider = dynamic_cast<ui::Slider*>(sender);
  if (!slider) return;
  const float v = slider->value();
  // The sender is matched by identity to one of the four outlets. An unknown slider returns before
  // the labels and preview are touched.
  if (slider == slSize_.get()) {
    // The cast truncates toward zero: position 0.5 gives 25, and 0.99 gives 39.
    fontSize_ = fontSizeFromValue(v);
    DataHelper::setFontSize(fontSize_);
  } else if (slider == slPosition_.get()) {
    fontOffset_ = fontOffsetFromValue(v);
    DataHelper::setFontOffset(fontOffset_);
  } else if (slider == slShadow_.get()) {
    shadowRadius_ = tenthsFromValue(v);
    DataHelper::setShadowRadius(shadowRadius_);
  } else if (slider == slBorder_.get()) {
    borderSize_ = tenthsFromValue(v);
    DataHelper::setBorderSize(borderSize_);
  } else {
    return;
  }
  updateValueLabels();
  updateContentLabel();
}

void SubtitleController::updateValueLabels() {
  const std::pair<ui::Label*, int> values[] = {{lbSizeValue_.get(), fontSize_},
                                               {lbPositionValue_.get(), fontOffset_},
                                               {lbShadowValue_.get(), shadowRadius_},
                                               {lbBorderValue_.get(), borderSize_}};
  for (auto [label, value] : values) {
    // All four settings are shown with the same "pt" suffix, the shadow radius and outline width
    // included.
    if (label) label->setText(base::stringWithFormat("%d pt", value));
  }
}

void SubtitleController::updateSliderStyle(ui::Slider& slider) {
  // 5-point caps keep the track ends intact while the middle stretches. A missing image leaves
  // that track as null.
  auto track = [](const char* name) {
    auto image = ui::Image::imageNamed(name);
    return image ? image->stretchableImageWithLeftCapWidth_topCapHeight(5, 5) : nullptr;
  };
  slider.setMinimumTrackImage_forState(track("bluebar.png"), ui::ControlStateNormal);
  slider.setMaximumTrackImage_forState(track("whitebar.png"), ui::ControlStateNormal);
  slider.setThumbImage_forState(ui::Image::imageNamed("knob.png"), ui::ControlStateNormal);
  slider.setMinimumValue(0.0f);
  slider.setMaximumValue(1.0f);
  // Continuous, so the setting, the stored value and the preview follow the thumb while it is
  // dragged, not only on release.
  slider.setContinuous(true);
  slider.addTarget_action_forControlEvents(
      this, [this](ui::Control* s, ui::Event*) { sliderValueChanged(s); }, ui::ControlEventValueChanged);
}

void SubtitleController::updateColorBlockStyle(ui::Button& button) {
  button.layer().setCornerRadius(12.0);
  button.layer().setMasksToBounds(true);
}

void SubtitleController::updateContentLabel() {
  // Also guards calls made before the view exists, such as a colour saved before load.
  if (!lbContent_ || !isViewLoaded()) return;
  SubtitleLabel& label = *lbContent_;
  label.setText(kPreviewText);
  label.setFont(ui::Font::systemFontOfSize(fontSize_));
  const ui::Rect area = view()->bounds();
  // The height is measured across the view's full width with a practically unbounded height, so no
  // line is cut off.
  const ui::Size size = ui::sizeWithFont_constrainedToSize_lineBreakMode(label.text(), label.font(),
                                                                         {area.width(), 9999.0}, label.lineBreakMode());
  const ui::Rect frame = label.frame();
  // fontOffset is the distance from the bottom of the view to the bottom of the text.
  label.setFrame({0, area.height() - fontOffset_ - size.height, frame.width(), size.height});
  label.setBorderSize(borderSize_);
  // Unmasked so that the layer's shadow can be drawn outside the label's bounds.
  label.layer().setMasksToBounds(false);
  label.layer().setShadowColor(shadowColor_);
  label.layer().setShadowOffset({2, 2});
  label.layer().setShadowRadius(shadowRadius_);
  label.layer().setShadowOpacity(1.0);
  label.setTextColor(fontColor_);
  label.setBorderColor(borderColor_);
  label.setNeedsDisplay();
}
