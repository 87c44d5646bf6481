/*
 * Lays out and draws a control showing a title label, an image view and an optional background
 * image. Each of these is chosen per control state from a map that falls back to the Normal entry
 * when the state has none. Every setter and every state change goes through refresh, which copies
 * the current state's values into the subviews, adds or removes the touch glow, and marks layout
 * and display as needed. layoutSubviews then places the image and title as one block by the
 * content alignments, and drawRect paints the background. buttonWithType adds the rounded-rect
 * look on top of the plain constructor.
 */
#include "platform/ui/Button.h"

#include <cairo.h>

#include <cmath>

#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {

// The soft white spot a button shows under the finger when asked to.
class TouchGlow : public View {
 public:
  // The gradient in drawRect assumes this 40-point square: centre (20, 20), radius 20.
  TouchGlow() : View(Rect(0, 0, 40, 40)) {
    setUserInteractionEnabled(false);
    setOpaque(false);
  }
  void drawRect(const Rect&) override {
    cairo_t* cr = GraphicsContext::current()->cairo();
    cairo_pattern_t* p = cairo_pattern_create_radial(20, 20, 0, 20, 20, 20);
    // White runs from 0.9 alpha at the centre to 0.5 halfway out and 0 at the rim; the pattern is
    // destroyed once painted.
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.5);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  }
};

}  // namespace

Button::Button(const Rect& frame) : Control(frame) {
  setOpaque(false);
  imageView_ = std::make_shared<ImageView>();
  imageView_->setContentMode(ViewContentMode::Center);
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setBackgroundColor(Color::clearColor());
  titleLabel_->setFont(Font::boldSystemFontOfSize(15));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setShadowOffset({0, 0});
  titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
  addSubview(imageView_);
  addSubview(titleLabel_);
  // Brings the subviews in line with the still-empty state maps before any setter runs.
  refresh();
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
  auto b = std::make_shared<Button>();
  b->type_ = type;
  if (type == ButtonType::RoundedRect) {
    b->setBackgroundColor(Color::whiteColor());
    b->layer().setCornerRadius(9);
    b->layer().setBorderWidth(1);
    b->layer().setBorderColor(Color::colorWithWhite_alpha(0.6, 1));
    b->setTitleColor_forState(Color::colorWithRed_green_blue_alpha(0.196, 0.310, 0.522, 1), ControlStateNormal);
    b->setTitleColor_forState(Color::whiteColor(), ControlStateHighlighted);
  }
  return b;
}

template <typename T>
const T* Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
  auto it = m.find(state);
  // The lookup matches the exact state value, else falls back to Normal. For example, a
  // highlighted button with only a Normal title shows the Normal title. The result is null only
  // when Normal is missing too.
  if (it == m.end()) it = m.find(ControlStateNormal);
  return it == m.end() ? nullptr : &it->second;
}

void Button::setTitle_forState(const std::optional<std::string>& title, unsigned state) {
  // An empty optional removes the entry, so that state falls back to Normal again.
  if (title)
    titles_[state] = *title;
  else
    titles_.erase(state);
  refresh();
}

std::string Button::titleForState(unsigned state) const {
  const std::string* t = lookup(titles_, state);
  return t ? *t : std::string();
}

void Button::setTitleColor_forState(const std::optional<Color>& color, unsigned state) {
  if (color)
    titleColors_[state] = *color;
  else
    titleColors_.erase(state);
  refresh();
}

Color Button::titleColorForState(unsigned state) const {
  const Color* c = lookup(titleColors_, state);
  // White when neither the state nor Normal has a colour.
  return c ? *c : Color::whiteColor();
}

void Button::setTitleShadowColor_forState(const std::optional<Color>& color, unsigned state) {
  if (color)
    titleShadowColors_[state] = *color;
  else
    titleShadowColors_.erase(state);
  refresh();
}

std::optional<Color> Button::titleShadowColorForState(unsigned state) const {
  const Color* c = lookup(titleShadowColors_, state);
  return c ? std::optional<Color>(*c) : std::nullopt;
}

void Button::setImage_forState(std::shared_ptr<Image> image, unsigned state) {
  if (image)
    images_[state] = std::move(image);
  else
    images_.erase(state);
  refresh();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const {
  const auto* i = lookup(images_, state);
  return i ? *i : nullptr;
}

void Button::setBackgroundImage_forState(std::shared_ptr<Image> image, unsigned state) {
  if (image)
    backgrounds_[state] = std::move(image);
  else
    backgrounds_.erase(state);
  refresh();
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
  const auto* i = lookup(backgrounds_, state);
  return i ? *i : nullptr;
}

void Button::setContentEdgeInsets(const EdgeInsets& e) {
  contentInsets_ = e;
  setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& e) {
  titleInsets_ = e;
  setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& e) {
  imageInsets_ = e;
  setNeedsLayout();
}

void Button::setShowsTouchWhenHighlighted(bool v) {
  showsTouch_ = v;
  refresh();
}

// Shared by the image view and by drawRect's background. True only while highlighted with
// adjustsHighlighted_ on and with no image or background keyed by the exact current state.
bool Button::dimsPictures() const {
  // A pressed button without pictures of its own for that state shows the
  // normal ones darkened; so does a disabled one, lighter.
  return isHighlighted() && adjustsHighlighted_ && !images_.count(state()) && !backgrounds_.count(state());
}

void Button::stateDidChange() {
  // Control's handling runs first, so refresh reads the new state.
  Control::stateDidChange();
  refresh();
}

void Button::refresh() {
  const unsigned s = state();
  titleLabel_->setText(titleForState(s));
  titleLabel_->setTextColor(titleColorForState(s));
  titleLabel_->setShadowColor(titleShadowColorForState(s));
  imageView_->setImage(imageForState(s));
  imageView_->setDimmed(dimsPictures());
  // A disabled button halves the image view's alpha, whatever image it shows.
  imageView_->setAlpha(isEnabled() ? 1 : 0.5);
  if (showsTouch_ && isHighlighted()) {
    // The glow is made once and kept for reuse after removal; layoutSubviews centres it.
    if (!glow_) glow_ = std::make_shared<TouchGlow>();
    addSubview(glow_);
  } else if (glow_) {
    glow_->removeFromSuperview();
  }
  // The title, the image and the background may all have changed, so layout and drawing are both
  // redone.
  setNeedsLayout();
  setNeedsDisplay();
}

void Button::layoutSubviews() {
  const Rect content = bounds().inset(contentInsets_);
  const auto image = imageView_->image();
  const Size imageSize = image ? image->size() : Size{};
  const std::string title = titleLabel_->text();
  Size titleSize = title.empty() ? Size{} : sizeWithFont(title, titleLabel_->font());
  const Rect titleArea = content.inset(titleInsets_);
  // The title is capped to what the image leaves of the title area, and never below 0. For
  // example, a 100-wide area with a 30-wide image caps the title at 70.
  titleSize.width = std::min(titleSize.width, std::max(0.0, titleArea.width() - imageSize.width));
  titleSize.height = std::min(titleSize.height, std::max(0.0, titleArea.height()));

  // Horizontal: image then title, as one block placed by the alignment.
  auto placeX = [&](const Rect& area, double width, double blockWidth, double offsetInBlock) {
    switch (contentHorizontalAlignment()) {
      case ControlContentHorizontalAlignment::Left:
        return area.minX() + offsetInBlock;
      case ControlContentHorizontalAlignment::Right:
        return area.maxX() - blockWidth + offsetInBlock;
      case ControlContentHorizontalAlignment::Fill:
      case ControlContentHorizontalAlignment::Center:
        return area.midX() - blockWidth / 2 + offsetInBlock;
    }
    (void)width;
    return area.minX();
  };
  auto placeY = [&](const Rect& area, double height) {
    switch (contentVerticalAlignment()) {
      case ControlContentVerticalAlignment::Top:
        return area.minY();
      case ControlContentVerticalAlignment::Bottom:
        return area.maxY() - height;
      default:
        // Any alignment other than Top and Bottom centres the piece vertically.
        return area.midY() - height / 2;
    }
  };
  const double block = imageSize.width + titleSize.width;
  const Rect imageArea = content.inset(imageInsets_);
  // The image and the title are each placed in their own inset area, so their edge insets move
  // them separately.
  imageView_->setFrame(Rect(placeX(imageArea, imageSize.width, block, 0), placeY(imageArea, imageSize.height),
                            imageSize.width, imageSize.height));
  Rect titleFrame(placeX(titleArea, titleSize.width, block, imageSize.width), placeY(titleArea, titleSize.height),
                  titleSize.width, titleSize.height);
  // With Fill and no image, the title spans the whole title area's width at its measured height.
  if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::Fill && !image) {
    titleFrame = Rect(titleArea.minX(), titleFrame.y(), titleArea.width(), titleSize.height);
  }
  titleLabel_->setFrame(titleFrame);
  if (glow_) glow_->setCenter({bounds().midX(), bounds().midY()});
}

void Button::drawRect(const Rect&) {
  const auto bg = backgroundImageForState(state());
  if (!bg) return;
  GraphicsContext* ctx = GraphicsContext::current();
  // A disabled button with no background for exactly that state draws the fallback background
  // through a cairo group at half alpha. A background of its own is drawn unfaded.
  if (!isEnabled() && !backgrounds_.count(state())) {
    cairo_push_group(ctx->cairo());
    ImageView::drawImage(*bg, bounds(), false);
    cairo_pop_group_to_source(ctx->cairo());
    cairo_paint_with_alpha(ctx->cairo(), 0.5);
    return;
  }
  ImageView::drawImage(*bg, bounds(), dimsPictures());
}

// The size argument is ignored. The result is the current image width plus title width by the
// taller of the two, grown to the background image's size, then widened by the content insets. For
// example, a 20x20 image, a 60x18 title and insets of 5 all round give 90 by 30.
Size Button::sizeThatFits(Size) const {
  const auto image = currentImage();
  const Size imageSize = image ? image->size() : Size{};
  const std::string title = currentTitle();
  const Size titleSize = title.empty() ? Size{} : sizeWithFont(title, titleLabel_->font());
  Size s{imageSize.width + titleSize.width, std::max(imageSize.height, titleSize.height)};
  if (const auto bg = currentBackgroundImage()) {
    s.width = std::max(s.width, bg->size().width);
    s.height = std::max(s.height, bg->size().height);
  }
  s.width += contentInsets_.left + contentInsets_.right;
  s.height += contentInsets_.top + contentInsets_.bottom;
  return s;
}

}  // namespace ui
