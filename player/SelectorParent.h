#pragma once

#include <string>

// Receives the choice of a track chooser (SelectorViewController).
class SelectorParent {
 public:
  virtual ~SelectorParent() = default;

  // The chosen row: its text (empty for the "None" row), the chooser's
  // isSubtitle flag, and the row's position in the chooser's selectorArray
  // (-1 for the "None" row). Two tracks may read the same (two untitled
  // tracks, or one titled "None"): the index tells them apart, the text
  // alone does not.
  virtual void selectorDidSelectString_subtitle(const std::string& string, bool isSubtitle, int index) = 0;
};
