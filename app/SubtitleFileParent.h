#pragma once

#include <string>

// The player screen as the library screen sees it in pick mode: it takes
// the chosen file as its external subtitle file.
class SubtitleFileParent {
 public:
  virtual ~SubtitleFileParent() = default;
  virtual void setExternalSubtitle(const std::string& path) = 0;
  virtual void loadSubtitleFileFinished() = 0;
};
