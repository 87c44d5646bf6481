#pragma once

#include <optional>
#include <string>

// State the file-browser screens share for the whole run; main thread only.
// Start-up points curDirectoryPath at the library root.

// The directory the media library scanned last.
extern std::string curDirectoryPath;
// Its parent: the library screen's Back target (left alone for the root).
extern std::string parentDirectoryPath;
// The list row tapped last.
extern int lastSelectedRow;
// 1 copy, 2 cut, as chosen in the file list.
extern int pasteMode;
// The entry chosen for copy or cut.
extern std::optional<std::string> pasteSourcePath;
