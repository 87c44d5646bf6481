#pragma once

#include <algorithm>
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
// neither and puts the caret at the end.
//
// Editing keys: Left/Right move the caret a character, Home/End to the
// ends, with Shift they extend the selection; Control+A selects all;
// Backspace and Delete remove the selection or the character before or
// after the caret; typed text replaces the selection. Control+C, X and V
// copy, cut and paste through the general pasteboard (a secure field
// copies nothing). Input-method composition is not handled.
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

  // The selection in UTF-16 units; an empty one is the caret. Clamped to
  // the text.
  TextRange selectedRange() const;
  void setSelectedRange(TextRange range);
  void selectAll();
  void copy();
  void cut();
  void paste();
  void deleteForward();

  bool canBecomeFirstResponder() const override { return true; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void insertNewline() override;
  bool keyPressed(Key key, unsigned modifiers) override;

  void touchesEnded_withEvent(const TouchSet& touches, Event* event) override;
  void drawRect(const Rect& rect) override;

  // UTF-16 length of UTF-8 text.
  static size_t utf16Length(const std::string& text);

 private:
  // Replaces the bytes [from, to) with `replacement` as typed by the
  // user, when the delegate agrees; the caret goes after the replacement.
  void userEdit(size_t from, size_t to, const std::string& replacement);
  // The selection's ends in bytes, in order.
  size_t selectionStart() const { return std::min(anchor_, caret_); }
  size_t selectionEnd() const { return std::max(anchor_, caret_); }
  // Moves the caret (and, unless extending, the anchor with it).
  void moveCaretTo(size_t byte, bool extend);
  // The text as drawn: dots for a secure field.
  std::string shownText(size_t bytes) const;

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
  // The selection as byte offsets on character boundaries: the fixed end
  // and the moving end (the caret).
  size_t anchor_ = 0;
  size_t caret_ = 0;
};

}  // namespace ui
