#pragma once

// What the next run of the program finds: a new media library that reads
// the records file afresh.

#include <string>

#include "media/MediaFactory.h"

namespace testsupport {

// Where playback of the file name in folder resumes in the next run; -1
// when the folder does not list it.
inline int resumePositionAfterRestart(const std::string& folder, const std::string& name) {
  MediaFactory restarted;
  restarted.initMedias_withDirectory(0, folder);
  for (const auto& item : restarted.mediaItems())
    if (item->itemName() == name) return item->currentTime();
  return -1;
}

}  // namespace testsupport
