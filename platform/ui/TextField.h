#pragma once

#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/StringDrawing.h"

namespace ui {

class TextField;

// A span of text counted in UTF-16 units, as text ranges are everywhere
// in the program's interfaces.
struct TextRange {
  size_t location = 0;
  size_t length = 0;
  bool operator==(const TextRange&) const = default;
};

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField*) { return true; }
  virtual void textFieldDidBeginEditing(TextField*) {}
  virtual bool textFieldShouldEndEditing(TextField*) { return true; }
  virtual void textFieldDidEndEditing(TextField*) {}
  virtual bool textField_shouldChangeCharactersInRange_replacementString(TextField*, TextRange, const std::string&) {
    return true;
  }
  virtual bool textFieldShouldReturn(TextField*) { return true; }
};

enum class TextBorderStyle { None = 0, Line, Bezel, RoundedRect };
enum class TextAutocapitalizationType { None = 0, Words, Sentences, AllCharacters };

// One line of editable text. Typing (through the window, while the field
// is first responder) asks the delegate before each change and posts
// kTextDidChangeNotification with the field; setting the text by code does
// neither. The caret is always at the end.
class TextField : public Control {
 public:
  static constexpr const char* kTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

  explicit TextField(const Rect& frame = {});

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle s);
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool s);
  TextAutocapitalizationType autocapitalizationType() const { return capitalization_; }
  void setAutocapitalizationType(TextAutocapitalizationType t) { capitalization_ = t; }
  // Kept for the keyboard the platform would show; they change nothing here.
  int keyboardType() const { return keyboardType_; }
  void setKeyboardType(int t) { keyboardType_ = t; }
  int returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(int t) { returnKeyType_ = t; }
  int autocorrectionType() const { return autocorrectionType_; }
  void setAutocorrectionType(int t) { autocorrectionType_ = t; }

  TextFieldDelegate* delegate() const { return delegate_; }
  void setDelegate(TextFieldDelegate* d) { delegate_ = d; }
  bool isEditing() const { return editing_; }

  bool canBecomeFirstResponder() const override { return true; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void insertNewline() override;

  void touchesEnded_withEvent(const TouchSet& touches, Event* event) override;
  void drawRect(const Rect& rect) override;

  // UTF-16 length of UTF-8 text.
  static size_t utf16Length(const std::string& text);

 private:
  // Replaces `range` (UTF-16) with `replacement` as typed by the user.
  void userEdit(TextRange range, const std::string& replacement);

  std::string text_;
  std::string placeholder_;
  Font font_ = Font::systemFontOfSize(12);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Left;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  bool secure_ = false;
  TextAutocapitalizationType capitalization_ = TextAutocapitalizationType::Sentences;
  int keyboardType_ = 0;
  int returnKeyType_ = 0;
  int autocorrectionType_ = 0;
  TextFieldDelegate* delegate_ = nullptr;
  bool editing_ = false;
};

}  // namespace ui
