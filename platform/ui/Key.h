#pragma once

namespace ui {

// Editing keys the window passes to its first responder (typed text and
// Backspace/Return travel their own way). Letters stand for their Control
// shortcuts (select all, copy, cut, paste).
enum class Key { Left, Right, Home, End, Delete, A, C, X, V };

enum KeyModifier : unsigned {
  KeyModifierNone = 0,
  KeyModifierShift = 1u << 0,
  KeyModifierControl = 1u << 1,
};

}  // namespace ui
