/*
 * Keeps the clipboard text, routing reads and writes through the connected backend functions when
 * set, otherwise through an in-process string.
 */
#include "platform/ui/Pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::generalPasteboard() {
  static Pasteboard pasteboard;
  return pasteboard;
}

// Getter and setter are checked separately, so one can be set without the other.
std::string Pasteboard::string() const { return get_ ? get_() : own_; }

void Pasteboard::setString(const std::string& text) {
  if (set_)
    set_(text);
  else
    own_ = text;
}

void Pasteboard::setBackend(Getter get, Setter set) {
  get_ = std::move(get);
  set_ = std::move(set);
}

}  // namespace ui
