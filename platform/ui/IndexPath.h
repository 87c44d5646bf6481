#pragma once

#include <compare>

namespace ui {

// A row of a table (or a picker): its section and its row in that section.
struct IndexPath {
  int section = 0;
  int row = 0;

  static IndexPath indexPathForRow_inSection(int row, int section) { return {section, row}; }
  auto operator<=>(const IndexPath&) const = default;
};

}  // namespace ui
