#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

enum class ButtonType { Custom = 0, RoundedRect };

// A push button: per state a title, title colour, title shadow colour,
// image and background image; a state without its own value uses the
// normal state's. The background image fills the bounds; image and title
// sit side by side inside the content insets, placed by the content
// alignment and shifted by their own insets.
class Button : public Control {
 public:
  explicit Button(const Rect& frame = {});
  static std::shared_ptr<Button> buttonWithType(ButtonType type);

  ButtonType buttonType() const { return type_; }

  void setTitle_forState(const std::optional<std::string>& title, unsigned state);
  // The title for the state, else the normal state's; empty when none.
  std::string titleForState(unsigned state) const;
  std::string currentTitle() const { return titleForState(state()); }
  void setTitleColor_forState(const std::optional<Color>& color, unsigned state);
  Color titleColorForState(unsigned state) const;
  void setTitleShadowColor_forState(const std::optional<Color>& color, unsigned state);
  std::optional<Color> titleShadowColorForState(unsigned state) const;
  void setImage_forState(std::shared_ptr<Image> image, unsigned state);
  std::shared_ptr<Image> imageForState(unsigned state) const;
  std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
  void setBackgroundImage_forState(std::shared_ptr<Image> image, unsigned state);
  std::shared_ptr<Image> backgroundImageForState(unsigned state) const;
  std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

  Label* titleLabel() const { return titleLabel_.get(); }
  ImageView* imageView() const { return imageView_.get(); }

  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(const EdgeInsets& e);
  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(const EdgeInsets& e);
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(const EdgeInsets& e);

  bool showsTouchWhenHighlighted() const { return showsTouch_; }
  void setShowsTouchWhenHighlighted(bool v);
  bool adjustsImageWhenHighlighted() const { return adjustsHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool v) { adjustsHighlighted_ = v; }

  void layoutSubviews() override;
  void drawRect(const Rect& rect) override;
  Size sizeThatFits(Size size) const override;

 protected:
  void stateDidChange() override;

 private:
  template <typename T>
  static const T* lookup(const std::map<unsigned, T>& m, unsigned state);
  void refresh();
  bool dimsPictures() const;

  ButtonType type_ = ButtonType::Custom;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, Color> titleShadowColors_;
  std::map<unsigned, std::shared_ptr<Image>> images_;
  std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<View> glow_;
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  bool showsTouch_ = false;
  bool adjustsHighlighted_ = true;
};

}  // namespace ui
